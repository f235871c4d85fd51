// The iconic window as a status item of the desktop's tray on a Wayland
// session, where no program may place a window of its own on the desktop.
// The item (StatusNotifierItem over the session bus) shows the class icon
// and the caption; its menu is the window's system menu, exported over
// dbusmenu so that the tray shows it beside the item with the same items,
// greying and checks. Activating the item does what a click on the icon
// does; flashing asks for attention.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QTimer>
#include <QImage>
#include <QtEndian>

#include <unistd.h>

#include <functional>
#include <map>

#include "internal.h"

namespace {

// One node of the menu's layout as dbusmenu sends it: (ia{sv}av).
struct MenuNode {
    // Item ids are one more than their index in commands_ and are given out in Node; 0 is left for
    // the root, so no item ever gets it.
    int id = 0;                     // 0: the root
    QVariantMap properties;         // label, enabled, toggle-state ...
    // Each child is a QDBusVariant holding a MenuNode, matching the av of the layout signature;
    // the operators below pack and unpack them.
    QList<QDBusVariant> children;   // each a MenuNode
};

// An item's properties, as GetGroupProperties answers them: (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

// One picture of the icon: (iiay), ARGB32 in network byte order.
struct IconPixmap {
    // argb holds width * height * 4 bytes, one big-endian 32-bit pixel each, filled by Pixmaps.
    int width = 0;
    int height = 0;
    QByteArray argb;
};

// The tooltip: (sa(iiay)ss).
struct ToolTip {
    QString iconName;
    QList<IconPixmap> pixmaps;
    QString title;
    QString text;
};

}  // namespace

// These declarations let the structs ride in a QVariant; RegisterTypes must still register them
// with the bus before the first reply carries one.
Q_DECLARE_METATYPE(MenuNode)
Q_DECLARE_METATYPE(MenuItemProperties)
Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)

QDBusArgument &operator<<(QDBusArgument &a, const MenuNode &n) {
    // Children go out as an array of variants, each marshalled through this same operator once
    // RegisterTypes has run.
    a.beginStructure();
    a << n.id << n.properties;
    a.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QDBusVariant &child : n.children) a << child;
    a.endArray();
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, MenuNode &n) {
    a.beginStructure();
    a >> n.id >> n.properties;
    // Reads variants until the array ends; clearing first keeps a reused node from holding
    // children left over from an earlier read.
    a.beginArray();
    n.children.clear();
    while (!a.atEnd()) {
        QDBusVariant v;
        a >> v;
        n.children.append(v);
    }
    a.endArray();
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const MenuItemProperties &p) {
    a.beginStructure();
    a << p.id << p.properties;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, MenuItemProperties &p) {
    a.beginStructure();
    a >> p.id >> p.properties;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const IconPixmap &p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, IconPixmap &p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}
// Field order must match (sa(iiay)ss): icon name, pictures, title, text.
QDBusArgument &operator<<(QDBusArgument &a, const ToolTip &t) {
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, ToolTip &t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

namespace win16::user {
namespace {

// One virtual object serves both the item and its menu under these two paths; handleMessage tells
// them apart by path.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Win16 marks a mnemonic with '&'; dbusmenu with '_'.
QString Label(const QString &text) {
    // Example: "E&xit_Now" becomes "E_xit__Now", "A && B" becomes "A & B", and a lone '&' at the
    // end becomes a trailing '_'.
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // A literal underscore is doubled so the tray does not take it for a mnemonic.
        if (c == '_') out += QStringLiteral("__");
        else if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
        else if (c == '&') out += '_';
        else out += c;
    }
    return out;
}

// ARGB32 (not premultiplied) gives one host-order uint32 per pixel; swapping each to big-endian
// puts the bytes in A, R, G, B order. A 32x32 icon gives 4096 bytes, and a null image gives one
// 0x0 picture with no bytes.
QList<IconPixmap> Pixmaps(const QImage &image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    IconPixmap p{img.width(), img.height(), QByteArray()};
    p.argb.resize(img.width() * img.height() * 4);
    auto *out = reinterpret_cast<uint32_t *>(p.argb.data());
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) *out++ = qToBigEndian(row[x]);
    }
    return {p};
}

// One per window. It answers calls on both paths, keeps the last icon, caption and attention flag
// for property reads, and rebuilds the menu from the window's system menu when a tray asks for the
// layout.
class StatusItem : public QDBusVirtualObject {
public:
    explicit StatusItem(HWND w) : w_(w) {}

    // Registers the item and its menu under a name of their own and tells
    // the tray's watcher; false when the session has no tray host.
    bool Publish() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return false;
        // The name is built from the process id and a fixed 1, so every item of this process asks
        // for the same name.
        service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(getpid());
        if (!bus.registerService(service_)) return false;
        // The objects are registered before the watcher is told, so a host that queries them at
        // once finds them.
        bus.registerVirtualObject(kItemPath, this);
        bus.registerVirtualObject(kMenuPath, this);
        QDBusMessage reg = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                          QStringLiteral("RegisterStatusNotifierItem"));
        reg << service_;
        // Blocks for up to two seconds. A missing watcher or a timeout comes back as an
        // ErrorMessage, so the item is withdrawn and Publish returns false.
        QDBusMessage answer = bus.call(reg, QDBus::Block, 2000);
        if (answer.type() == QDBusMessage::ErrorMessage) {
            Withdraw();
            return false;
        }
        return true;
    }

    // Clearing service_ means the name is released only once and Signal goes quiet afterwards; a
    // repeated call just unregisters the paths again.
    void Withdraw() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kItemPath);
        bus.unregisterObject(kMenuPath);
        if (!service_.isEmpty()) bus.unregisterService(service_);
        service_.clear();
    }

    // The image is not compared, so NewIcon goes out on every call. Title and tooltip signals go
    // only when the caption changed, and NewStatus only when attention flipped. The first call
    // compares against an empty caption and false.
    void Changed(const QImage &image, const QString &caption, bool attention) {
        bool newStatus = attention != attention_;
        bool newTitle = caption != caption_;
        image_ = image;
        caption_ = caption;
        attention_ = attention;
        Signal(kItemPath, kItemInterface, QStringLiteral("NewIcon"), {});
        if (newTitle) {
            Signal(kItemPath, kItemInterface, QStringLiteral("NewTitle"), {});
            Signal(kItemPath, kItemInterface, QStringLiteral("NewToolTip"), {});
        }
        if (newStatus) Signal(kItemPath, kItemInterface, QStringLiteral("NewStatus"), {Status()});
    }

    // This XML describes what handleMessage answers, for trays and bus tools that introspect; any
    // other path gets an empty description.
    QString introspect(const QString &path) const override {
        if (path == kItemPath)
            return QStringLiteral(
                "<interface name=\"org.kde.StatusNotifierItem\">"
                "<property name=\"Category\" type=\"s\" access=\"read\"/>"
                "<property name=\"Id\" type=\"s\" access=\"read\"/>"
                "<property name=\"Title\" type=\"s\" access=\"read\"/>"
                "<property name=\"Status\" type=\"s\" access=\"read\"/>"
                "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
                "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
                "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
                "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
                "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
                "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
                "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
                "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
                "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
                "<signal name=\"NewToolTip\"/><signal name=\"NewStatus\"><arg type=\"s\"/></signal>"
                "</interface>");
        if (path == kMenuPath)
            return QStringLiteral(
                "<interface name=\"com.canonical.dbusmenu\">"
                "<property name=\"Version\" type=\"u\" access=\"read\"/>"
                "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
                "<property name=\"Status\" type=\"s\" access=\"read\"/>"
                "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
                "<method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
                "<arg type=\"as\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
                "<arg type=\"(ia{sv}av)\" direction=\"out\"/></method>"
                "<method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/>"
                "<arg type=\"as\" direction=\"in\"/><arg type=\"a(ia{sv})\" direction=\"out\"/></method>"
                "<method name=\"GetProperty\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                "<arg type=\"v\" direction=\"out\"/></method>"
                "<method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                "<arg type=\"v\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>"
                "<method name=\"EventGroup\"><arg type=\"a(isvu)\" direction=\"in\"/>"
                "<arg type=\"ai\" direction=\"out\"/></method>"
                "<method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/>"
                "<arg type=\"b\" direction=\"out\"/></method>"
                "<method name=\"AboutToShowGroup\"><arg type=\"ai\" direction=\"in\"/>"
                "<arg type=\"ai\" direction=\"out\"/><arg type=\"ai\" direction=\"out\"/></method>"
                "<signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
                "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\"/>"
                "<arg type=\"a(ias)\"/></signal>"
                "</interface>");
        return {};
    }

    // Returning true means the call was answered here, false leaves it unhandled. Property maps
    // are built fresh for each request, so reads always reflect the last Changed.
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override {
        const QString &member = m.member();
        const QVariantList args = m.arguments();
        QVariantList reply;
        if (m.interface() == kProperties) {
            QString iface = args.value(0).toString();
            // The property map is chosen by path alone, not by the interface argument.
            QVariantMap all = m.path() == kItemPath ? ItemProperties() : MenuProperties();
            if (member == QStringLiteral("GetAll")) {
                reply << all;
            } else if (member == QStringLiteral("Get") && all.contains(args.value(1).toString())) {
                reply << QVariant::fromValue(QDBusVariant(all.value(args.value(1).toString())));
            } else {
                bus.send(m.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
                return true;
            }
        } else if (m.path() == kItemPath) {
            // Activate and ContextMenu both act as a click on the iconic window at the given
            // point; SecondaryActivate and Scroll get an empty reply.
            if (member == QStringLiteral("Activate") || member == QStringLiteral("ContextMenu")) {
                QPoint at(args.value(0).toInt(), args.value(1).toInt());
                // Only the handle is captured, so the queued click never touches this object,
                // which HideStatusItem may have deleted by then.
                HWND w = w_;
                // Not inside the bus's call: the menu runs a loop of its own.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [w, at] { ClickStatusItem(w, at); }, Qt::QueuedConnection);
            }
        } else if (m.path() == kMenuPath) {
            if (member == QStringLiteral("GetLayout")) {
                // GetLayout skips WM_INITMENU. It ignores the parent id and depth arguments and
                // always returns the whole tree from the root.
                Rebuild(false);
                reply << revision_ << QVariant::fromValue(root_);
            } else if (member == QStringLiteral("AboutToShow")) {
                // && short-circuits, so the rebuild runs only for the root (id 0), and the answer
                // is true only when WM_INITMENU changed what the menu shows.
                reply << (args.value(0).toInt() == 0 && Rebuild(true));
            } else if (member == QStringLiteral("AboutToShowGroup")) {
                // Whatever ids are asked for, the whole menu is rebuilt; the root (id 0) is
                // reported as needing an update when anything changed, and no ids are reported as
                // unknown.
                bool changed = Rebuild(true);
                reply << QVariant::fromValue(changed ? QList<int>{0} : QList<int>{})
                      << QVariant::fromValue(QList<int>{});
            } else if (member == QStringLiteral("Event")) {
                // Only "clicked" runs a command; other event kinds, such as hovered or opened, are
                // acknowledged and dropped.
                if (args.value(1).toString() == QStringLiteral("clicked")) Chosen(args.value(0).toInt());
            } else if (member == QStringLiteral("EventGroup")) {
                // Grouped events get an empty id list and are not acted on.
                reply << QVariant::fromValue(QList<int>{});
            } else if (member == QStringLiteral("GetGroupProperties")) {
                QList<MenuItemProperties> found;
                // Ids not present since the last rebuild are left out without an error, and the
                // property-name filter in the second argument is not applied.
                for (int id : qdbus_cast<QList<int>>(args.value(0)))
                    if (auto it = properties_.find(id); it != properties_.end()) found.append({id, it->second});
                reply << QVariant::fromValue(found);
            } else if (member == QStringLiteral("GetProperty")) {
                auto it = properties_.find(args.value(0).toInt());
                QString name = args.value(1).toString();
                // Unlike GetGroupProperties, an unknown id or property name here is an InvalidArgs
                // error.
                if (it == properties_.end() || !it->second.contains(name)) {
                    bus.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item property")));
                    return true;
                }
                reply << QVariant::fromValue(QDBusVariant(it->second.value(name)));
            }
        } else {
            return false;
        }
        // A call that wants no reply still counts as handled.
        if (!m.isReplyRequired()) return true;
        bus.send(m.createReply(reply));
        return true;
    }

private:
    QString Status() const { return attention_ ? QStringLiteral("NeedsAttention") : QStringLiteral("Active"); }

    // Built on each property read, so the image is converted every time. The same pictures serve
    // as the attention icon, so flashing changes only Status.
    QVariantMap ItemProperties() const {
        QList<IconPixmap> pixmaps = Pixmaps(image_);
        return {
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), QCoreApplication::applicationName()},
            {QStringLiteral("Title"), caption_},
            {QStringLiteral("Status"), Status()},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(pixmaps)},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(pixmaps)},
            {QStringLiteral("ToolTip"), QVariant::fromValue(ToolTip{QString(), pixmaps, caption_, QString()})},
            // The tray shows the menu on any click, as a click on the icon does.
            {QStringLiteral("ItemIsMenu"), true},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(kMenuPath))},
        };
    }

    // dbusmenu version 3 with fixed values, the same for every item.
    static QVariantMap MenuProperties() {
        return {
            {QStringLiteral("Version"), 3u},
            {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
            {QStringLiteral("Status"), QStringLiteral("normal")},
            {QStringLiteral("IconThemePath"), QStringList()},
        };
    }

    // Walks the menu depth-first and gives each item the next id, commands_.size() + 1, so ids are
    // unique across submenus and id maps to commands_[id - 1]. Example: items A, a separator and B
    // get ids 1, 2 and 3, and commands_ holds A's command, 0, B's command. A popup takes its id
    // before its children take theirs.
    MenuNode Node(HMENU menu) {
        MenuNode node;
        int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            MenuNode child;
            child.id = int(commands_.size()) + 1;
            UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
            HMENU sub = GetSubMenu(menu, i);
            // A popup's state holds its item count in the high byte, which
            // for eight items reads as MF_SEPARATOR.
            if (sub) state &= 0xff;
            if (state & MF_SEPARATOR) {
                child.properties[QStringLiteral("type")] = QStringLiteral("separator");
                commands_.push_back(0);
            } else {
                // GetMenuString cuts a label to fit the 256-byte buffer, terminator included.
                char text[256] = {};
                GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
                child.properties[QStringLiteral("label")] = Label(QString::fromLocal8Bit(text));
                // Either MF_GRAYED or MF_DISABLED makes the item insensitive in the tray.
                child.properties[QStringLiteral("enabled")] = !(state & (MF_GRAYED | MF_DISABLED));
                // Only checked items get a toggle type, so an item that loses its check drops the
                // checkmark instead of showing state 0.
                if (state & MF_CHECKED) {
                    child.properties[QStringLiteral("toggle-type")] = QStringLiteral("checkmark");
                    child.properties[QStringLiteral("toggle-state")] = 1;
                }
                // Popups carry command 0, so Chosen ignores clicks on them.
                commands_.push_back(sub ? 0 : GetMenuItemID(menu, i));
                if (sub) {
                    child.properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
                    // The root of the recursion is discarded and only its children are kept; their
                    // ids, commands and properties are already recorded.
                    MenuNode inner = Node(sub);
                    child.children = inner.children;
                }
            }
            // properties_ is what GetGroupProperties and GetProperty answer from until the next
            // rebuild.
            properties_[child.id] = child.properties;
            node.children.append(QDBusVariant(QVariant::fromValue(child)));
        }
        return node;
    }

    // Reads the system menu afresh, after the window has had its say on the
    // items (WM_INITMENU greys and checks them). True when it changed.
    bool Rebuild(bool initMenu) {
        // With FALSE, GetSystemMenu returns the window's current system menu rather than resetting
        // it.
        HMENU sys = GetSystemMenu(w_, FALSE);
        if (!sys) return false;
        // WM_INITMENU lets the window grey and check items before they are read; GetLayout passes
        // false, so only the AboutToShow calls send it.
        if (initMenu) SendMessage(w_, WM_INITMENU, reinterpret_cast<WPARAM>(sys), 0);
        // Cleared before Node, which gives out ids from commands_.size(), so ids restart at 1 on
        // every rebuild.
        commands_.clear();
        properties_.clear();
        MenuNode fresh = Node(sys);
        fresh.properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
        // Nodes are compared by their flattened text. With revision_ at 0 the first rebuild always
        // counts as a change, even for an empty menu, so LayoutUpdated goes out and revision_
        // becomes 1.
        QByteArray before = Flat(root_), after = Flat(fresh);
        root_ = fresh;
        if (before == after && revision_ > 0) return false;
        ++revision_;
        // LayoutUpdated with parent 0 tells the tray to fetch the whole layout again.
        Signal(kMenuPath, kMenuInterface, QStringLiteral("LayoutUpdated"),
               {QVariant::fromValue(revision_), QVariant::fromValue(0)});
        return true;
    }

    // Serialises id, properties and children for comparison; QVariantMap iterates keys in sorted
    // order, so equal menus flatten alike. Example: a root with one enabled item "Close" flattens
    // to "0children-display=submenu;(1enabled=true;label=Close;)".
    static QByteArray Flat(const MenuNode &n) {
        QByteArray out = QByteArray::number(n.id);
        for (auto it = n.properties.begin(); it != n.properties.end(); ++it)
            out += it.key().toUtf8() + '=' + it.value().toString().toUtf8() + ';';
        for (const QDBusVariant &c : n.children) out += '(' + Flat(qvariant_cast<MenuNode>(c.variant())) + ')';
        return out;
    }

    // Ignores ids outside 1 to commands_.size(), and separators and popups, whose command is 0.
    void Chosen(int id) {
        if (id <= 0 || size_t(id) > commands_.size() || commands_[size_t(id) - 1] == 0) return;
        // Posted, as a menu choice is, so the command runs from the program's loop.
        PostMessage(w_, WM_SYSCOMMAND, commands_[size_t(id) - 1], 0);
    }

    // Nothing is sent before Publish names the service or after Withdraw clears it.
    void Signal(const QString &path, const QString &iface, const QString &name, const QVariantList &args) {
        if (service_.isEmpty()) return;
        QDBusMessage s = QDBusMessage::createSignal(path, iface, name);
        s.setArguments(args);
        QDBusConnection::sessionBus().send(s);
    }

    HWND w_;
    QString service_;                 // our name on the bus, empty when withdrawn
    QImage image_;
    QString caption_;
    bool attention_ = false;          // flashing
    MenuNode root_;                   // the menu as last read
    uint revision_ = 0;               // bumped at each change of root_
    std::vector<UINT> commands_;      // menu command of each item id (id - 1), 0 for none
    std::map<int, QVariantMap> properties_;  // each item's properties, by id
};

// One item per window, owned here: deleted by HideStatusItem, by a failed Publish, or when the
// watcher leaves the bus.
std::map<HWND, StatusItem *> items;

// Registers the marshalling operators once per process; ShowStatusItem calls it first, since
// replies holding these types need it.
void RegisterTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    qDBusRegisterMetaType<MenuNode>();
    qDBusRegisterMetaType<MenuItemProperties>();
    // The list types are registered too, because replies carry QList values inside a QVariant.
    qDBusRegisterMetaType<QList<MenuItemProperties>>();
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<QList<IconPixmap>>();
    qDBusRegisterMetaType<ToolTip>();
}

}  // namespace

// Asks the watcher synchronously and blocks for up to two seconds; no watcher, an error reply, a
// timeout or an empty answer all count as no host.
bool StatusHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcherService)) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties,
                                                      QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    QDBusMessage answer = bus.call(get, QDBus::Block, 2000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(answer.arguments().first()).variant().toBool();
}

// Set up once: later calls return at the first check, even with a different callback. When the
// watcher leaves, every item is withdrawn and deleted and a change is reported; a one-second poll
// reports a change while no item exists and a host is present.
void WatchStatusHosts(const std::function<void()> &changed) {
    static QDBusServiceWatcher *watcher = nullptr;
    static QTimer *poll = nullptr;
    if (watcher) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    watcher = new QDBusServiceWatcher(kWatcherService, bus,
                                      QDBusServiceWatcher::WatchForRegistration |
                                          QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, [changed] {
        // The tray went: its items with it.
        for (auto &[w, item] : items) {
            item->Withdraw();
            delete item;
        }
        items.clear();
        changed();
    });
    // A tray announces its host a moment after its watcher, and nothing
    // tells a client when: look again now and then while there is none.
    poll = new QTimer;
    poll->setInterval(1000);
    QObject::connect(poll, &QTimer::timeout, [changed] {
        // changed fires on every tick while a host is present and no item exists, not just once,
        // and each tick may block for up to two seconds inside StatusHostPresent.
        if (items.empty() && StatusHostPresent()) changed();
    });
    poll->start();
}

// Creates and publishes the window's item on first use, then pushes the current look. False means
// no tray took it and nothing is kept for the window, so a later call tries again.
bool ShowStatusItem(HWND w, const QImage &image, const QString &caption, bool attention) {
    RegisterTypes();
    // operator[] inserts a null slot, which the failure path must erase.
    StatusItem *&item = items[w];
    if (!item) {
        item = new StatusItem(w);
        if (!item->Publish()) {
            delete item;
            items.erase(w);
            return false;
        }
    }
    // Also runs for a new item, so its first NewIcon and any status change reach the tray right
    // after registration.
    item->Changed(image, caption, attention);
    return true;
}

// Unknown windows are ignored; otherwise this is the same teardown as when the tray leaves, for
// one window.
void HideStatusItem(HWND w) {
    auto it = items.find(w);
    if (it == items.end()) return;
    it->second->Withdraw();
    delete it->second;
    items.erase(it);
}

}  // namespace win16::user
