// Menus: popup menus and the system menu as data, found by command or by
// position, and turned into a Qt menu when the icon's menu opens.
#include <QAction>
#include <QMenu>

#include <cstring>
#include <map>
#include <memory>

#include "internal.h"

namespace win16::user {
namespace {

// One entry of a menu.
struct MenuItem {
    // Only the state, popup and separator bits survive MakeItem; MF_BYPOSITION and the string bit
    // are never stored, so GetMenuState reports just these.
    UINT flags;         // MF_* bits: grayed, disabled, checked, popup, separator
    UINT id;            // command id (0 for separators and popups)
    HMENU popup;        // the submenu of an MF_POPUP item
    std::string text;   // the text, with & before the mnemonic
};

// A menu: its items in order.
struct Menu {
    std::vector<MenuItem> items;  // top to bottom
};

// The bits EnableMenuItem and CheckMenuItem rewrite; the popup and separator bits stay as the item
// was made.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

// Each menu is keyed by its handle's value and owned here, so erasing an entry frees the menu and
// its items.
std::map<UINT_PTR, std::unique_ptr<Menu>> menus;
// Handles count up and are not handed out again, so a destroyed handle fails in Find instead of
// reaching a newer menu.
UINT_PTR nextMenu = 0x5000;

// Null for a handle never made or already destroyed; every public call below checks for it.
Menu *Find(HMENU m) {
    auto it = menus.find(reinterpret_cast<UINT_PTR>(m));
    return it == menus.end() ? nullptr : it->second.get();
}

// The item an MF_BYCOMMAND / MF_BYPOSITION request means; commands are also
// looked for inside popups.
MenuItem *Locate(HMENU menu, UINT which, UINT flags) {
    Menu *m = Find(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
    for (MenuItem &item : m->items) {
        if (item.flags & MF_POPUP) {
            if (MenuItem *inner = Locate(item.popup, which, flags)) return inner;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == which) {
            return &item;
        }
    }
    return nullptr;
}

// For example, MF_STRING | MF_GRAYED with SC_SIZE keeps only MF_GRAYED, the id and the text; a
// separator returns with id 0 and empty text.
MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MenuItem item{};
    item.flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_SEPARATOR) return item;
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = UINT(idOrPopup);
    item.text = text ? text : "";
    return item;
}

HMENU NewMenu() {
    HMENU h = reinterpret_cast<HMENU>(nextMenu++);
    menus.emplace(reinterpret_cast<UINT_PTR>(h), std::make_unique<Menu>());
    return h;
}

// GetSystemMenu builds this once per window and keeps it until reverted.
HMENU NewSystemMenu() {
    HMENU m = NewMenu();
    // What the menu of an icon offers: it can be restored, moved, maximized
    // or closed, but not sized or minimized again.
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING | MF_GRAYED, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING | MF_GRAYED, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
    return m;
}

}  // namespace

// The popup handles are copied out first, because erasing the entry frees the Menu whose items are
// being read.
void DestroyMenuTree(HMENU menu) {
    Menu *m = Find(menu);
    if (!m) return;
    std::vector<HMENU> popups;
    for (MenuItem &item : m->items)
        if (item.flags & MF_POPUP) popups.push_back(item.popup);
    menus.erase(reinterpret_cast<UINT_PTR>(menu));
    for (HMENU p : popups) DestroyMenuTree(p);
}

MenuItemInfo FindMenuItem(HMENU menu, UINT id) {
    MenuItem *item = Locate(menu, id, MF_BYCOMMAND);
    return item ? MenuItemInfo{item->flags, true} : MenuItemInfo{0, false};
}

// Each action carries its id in data(), which FindAction in icon.cpp matches; the callback is
// copied into every connection, so it outlives this call.
void FillQMenu(HMENU menu, QMenu *qmenu, const std::function<void(UINT)> &chosen) {
    Menu *m = Find(menu);
    if (!m) return;
    for (const MenuItem &item : m->items) {
        if (item.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        QString text = QString::fromLocal8Bit(item.text.c_str());
        if (item.flags & MF_POPUP) {
            // The submenu belongs to qmenu and goes when the top menu is deleted on close.
            QMenu *sub = qmenu->addMenu(text);
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            FillQMenu(item.popup, sub, chosen);
            continue;
        }
        QAction *a = qmenu->addAction(text);
        a->setData(item.id);
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        if (item.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        UINT id = item.id;
        QObject::connect(a, &QAction::triggered, [chosen, id] { chosen(id); });
    }
}

}  // namespace win16::user

using namespace win16::user;

HMENU GetSystemMenu(HWND w, BOOL revert) {
    Window *win = FindWindow(w);
    if (!win) return nullptr;
    // Reverting destroys the menu and returns null; the next call without revert builds a fresh
    // default one.
    if (revert) {
        if (win->systemMenu) DestroyMenuTree(win->systemMenu);
        win->systemMenu = nullptr;
        return nullptr;
    }
    if (!win->systemMenu) win->systemMenu = NewSystemMenu();
    return win->systemMenu;
}

HMENU CreatePopupMenu() { return NewMenu(); }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    Menu *m = Find(menu);
    if (!m) return FALSE;
    // A popup must name an existing menu; otherwise nothing is appended.
    if ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idOrPopup))) return FALSE;
    m->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newId, LPCSTR text) {
    MenuItem *item = Locate(menu, position, flags);
    if (!item) return FALSE;
    if ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(newId))) return FALSE;
    *item = MakeItem(flags & ~MF_BYPOSITION, newId, text);
    return TRUE;
}

// The enable argument both says how to find the item (MF_BYPOSITION) and gives the new grayed and
// disabled bits; the previous bits come back, or -1 when no item matches.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    MenuItem *item = Locate(menu, id, enable);
    if (!item) return -1;
    UINT before = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return BOOL(before);
}

// As EnableMenuItem: the check argument chooses the lookup and the new checked bit, and the old
// checked bit or -1 is returned.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    MenuItem *item = Locate(menu, id, check);
    if (!item) return DWORD(-1);
    UINT before = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return before;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    MenuItem *item = Locate(menu, id, flags);
    if (!item) return UINT(-1);
    if (item->flags & MF_POPUP) {
        // A popup also tells how many items it has, in the high byte.
        Menu *sub = Find(item->popup);
        UINT count = sub ? UINT(sub->items.size()) : 0;
        // A popup of 3 items yields 0x300 or'd with its low flag byte; a popup of 300 items still
        // reports 0xFF in the high byte.
        return (std::min<UINT>(count, 0xFF) << 8) | (item->flags & 0xFF);
    }
    return item->flags;
}

int GetMenuItemCount(HMENU menu) {
    Menu *m = Find(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu *m = Find(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
    const MenuItem &item = m->items[size_t(position)];
    // Popups and separators have no command id, so they report -1 just as a bad position does.
    if (item.flags & (MF_POPUP | MF_SEPARATOR)) return UINT(-1);
    return item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu *m = Find(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    const MenuItem &item = m->items[size_t(position)];
    return (item.flags & MF_POPUP) ? item.popup : nullptr;
}

int GetMenuString(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags) {
    MenuItem *item = Locate(menu, id, flags);
    if (!item) return 0;
    // A null buffer or non-positive size asks only for the text's full length.
    if (!buffer || size <= 0) return int(item->text.size());
    // For example, "&Move" with size 4 copies "&Mo", terminates it and returns 3.
    size_t n = std::min(item->text.size(), size_t(size - 1));
    std::memcpy(buffer, item->text.data(), n);
    buffer[n] = 0;
    return int(n);
}
