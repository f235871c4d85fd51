// Which process owns another program's window. Kept apart from the rest of
// the X display's part because it needs the X-Resource extension, which the
// console tools never use.
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <climits>
#include <cstdlib>

#include "connection.h"
#include "watch.h"
#include "win16/x11.h"

namespace win16::x11 {
namespace detail {
namespace {

std::string Text(const PropertyValue &v) { return std::string(v.bytes.begin(), v.bytes.end()); }

// The X-Resource extension tells the pid of the client that made a window,
// which a program cannot misstate; it needs version 1.2 of the extension.
bool ResourcePidUsable(xcb_connection_t *c) {
    static xcb_connection_t *checkedFor = nullptr;
    static bool usable = false;
    if (checkedFor == c) return usable;
    checkedFor = c;
    usable = false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_res_id);
    if (!ext || !ext->present) return usable;
    xcb_res_query_version_reply_t *r =
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr);
    if (r) usable = r->server_major > 1 || (r->server_major == 1 && r->server_minor >= 2);
    std::free(r);
    return usable;
}

int ResourcePid(xcb_res_query_client_ids_reply_t *r) {
    if (!r) return 0;
    int pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r); it.rem; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        uint32_t value = *xcb_res_client_id_value_value(it.data);
        if (value > 0 && value <= uint32_t(INT_MAX)) pid = int(value);
        break;
    }
    std::free(r);
    return pid;
}

bool IsThisHost(const std::string &machine) {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return false;
    return machine == host;
}

}  // namespace

OwnerRequests RequestOwner(xcb_window_t w) {
    OwnerRequests asked;
    xcb_connection_t *c = Connection();
    if (!c || w == 0) return asked;
    if (ResourcePidUsable(c)) {
        xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        asked.clientIds = xcb_res_query_client_ids(c, 1, &spec).sequence;
    }
    asked.pid = RequestProperty(w, Atom(AtomId::NetWmPid), 1).sequence;
    asked.machine = RequestProperty(w, XCB_ATOM_WM_CLIENT_MACHINE, 256).sequence;
    return asked;
}

int OwnerFromReplies(void *clientIds, xcb_get_property_reply_t *pidReply, xcb_get_property_reply_t *machineReply) {
    std::vector<uint32_t> pid = Longs(PropertyFromReply(pidReply));
    PropertyValue machine = PropertyFromReply(machineReply);
    if (int owner = ResourcePid(static_cast<xcb_res_query_client_ids_reply_t *>(clientIds))) return owner;
    // A pid the window states itself names a process on its own machine only.
    if (pid.empty() || pid[0] == 0 || pid[0] > uint32_t(INT_MAX)) return 0;
    if (machine.type != XCB_NONE && !IsThisHost(Text(machine))) return 0;
    return int(pid[0]);
}

int ReadOwner(xcb_window_t w) {
    xcb_connection_t *c = Connection();
    if (!c || w == 0) return 0;
    OwnerRequests asked = RequestOwner(w);
    auto wait = [c](unsigned int sequence) -> void * {
        if (sequence == 0) return nullptr;
        xcb_generic_error_t *error = nullptr;
        void *reply = xcb_wait_for_reply(c, sequence, &error);
        std::free(error);
        return reply;
    };
    void *ids = wait(asked.clientIds);
    auto *pid = static_cast<xcb_get_property_reply_t *>(wait(asked.pid));
    auto *machine = static_cast<xcb_get_property_reply_t *>(wait(asked.machine));
    return OwnerFromReplies(ids, pid, machine);
}

}  // namespace detail

pid_t WindowOwner(uint32_t xid) {
    // A window never changes hands, so what the watcher read still holds.
    if (int owner = detail::RememberedOwner(xid)) return owner;
    return xid != 0 ? detail::ReadOwner(xid) : 0;
}

}  // namespace win16::x11
