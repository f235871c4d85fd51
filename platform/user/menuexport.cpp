// The system menu over dbusmenu. Items get ids in the order a reader
// meets them (1 up, 0 is the root), so an id stays the same item while the
// menu keeps its shape. A tray opening the menu counts as a click on the
// icon; a choice is posted as the menu's own choice would be.
#include "menuexport.h"

#include <QDBusMetaType>

#include "internal.h"

namespace win16::user {

// Writes the (ia{sv}av) layout: id, then properties, then children as a variant array. The element
// type is named up front, so a childless node still sends a typed empty "av".
QDBusArgument &operator<<(QDBusArgument &a, const MenuNode &n) {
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
    a.beginArray();
    // Cleared first, so a node that is read into again keeps none of its earlier children.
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
QDBusArgument &operator<<(QDBusArgument &a, const MenuEvent &e) {
    a.beginStructure();
    a << e.id << e.name << e.data << e.timestamp;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, MenuEvent &e) {
    a.beginStructure();
    a >> e.id >> e.name >> e.data >> e.timestamp;
    a.endStructure();
    return a;
}

namespace {

// Win16 marks a mnemonic with '&'; dbusmenu with '_'.
QString Label(const QString &text) {
    // Win16 "&&" is a literal ampersand, a lone '&' marks the mnemonic, and a literal '_' is
    // doubled so dbusmenu does not take it as one. For example, "Save && E&xit_now" becomes "Save
    // & E_xit__now". A trailing lone '&' still becomes '_'.
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == '_') out += QStringLiteral("__");
        else if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
        else if (c == '&') out += '_';
        else out += c;
    }
    return out;
}

MenuNode NodeOf(const QDBusVariant &v) { return qvariant_cast<MenuNode>(v.variant()); }

// The node with the given id, with its children down to depth levels
// (-1: all of them); false when there is none.
bool Subtree(const MenuNode &from, int id, int depth, MenuNode *out) {
    // Copies id and properties and counts levels down. Passing itself as self lets the lambda
    // recurse. A depth of -1 never reaches 0, so the whole tree is copied; 0 gives the bare node,
    // and 1 gives it with childless children.
    auto trim = [](auto &self, const MenuNode &n, int levels) -> MenuNode {
        MenuNode copy{n.id, n.properties, {}};
        if (levels == 0) return copy;
        for (const QDBusVariant &c : n.children)
            copy.children.append(QDBusVariant(QVariant::fromValue(self(self, NodeOf(c), levels - 1))));
        return copy;
    };
    // Depth-first: the first node with the id wins. Node gives each item its own id, so there is
    // only one.
    if (from.id == id) {
        *out = trim(trim, from, depth);
        return true;
    }
    for (const QDBusVariant &c : from.children)
        if (Subtree(NodeOf(c), id, depth, out)) return true;
    return false;
}

// Serializes id, properties (in the map's key order) and children, each in parentheses, into one
// string. Two trees give equal strings when their ids, properties and shape match, which is how
// Rebuild tells that nothing changed.
QByteArray Flat(const MenuNode &n) {
    QByteArray out = QByteArray::number(n.id);
    for (auto it = n.properties.begin(); it != n.properties.end(); ++it)
        out += it.key().toUtf8() + '=' + it.value().toString().toUtf8() + ';';
    for (const QDBusVariant &c : n.children) out += '(' + Flat(NodeOf(c)) + ')';
    return out;
}

}  // namespace

// Nothing is read here: root_ is empty and revision_ is 0 until the first call that rebuilds.
MenuExport::MenuExport(HWND w, std::function<void(const QString &, const QVariantList &)> signal)
    : w_(w), signal_(std::move(signal)) {}

QString MenuExport::Introspection() {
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
}

// Answers the interface's read-only properties; Version 3 is the dbusmenu protocol version
// offered.
QVariantMap MenuExport::Properties() {
    return {
        {QStringLiteral("Version"), 3u},
        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
        {QStringLiteral("Status"), QStringLiteral("normal")},
        {QStringLiteral("IconThemePath"), QStringList()},
    };
}

void MenuExport::Handle(const QDBusMessage &m, const QDBusConnection &bus) {
    const QString &member = m.member();
    const QVariantList args = m.arguments();
    QVariantList reply;
    if (member == QStringLiteral("GetLayout")) {
        // Reads the current state without sending WM_INITMENU. The third argument, the property
        // names, is not looked at: every property is returned.
        Rebuild(false);
        MenuNode part;
        // Arguments are parentId and recursionDepth. An id that is not in the rebuilt tree gets an
        // InvalidArgs error instead of a reply.
        if (!Subtree(root_, args.value(0).toInt(), args.value(1).toInt(), &part)) {
            bus.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu item")));
            return;
        }
        reply << revision_ << QVariant::fromValue(part);
    } else if (member == QStringLiteral("AboutToShow")) {
        // The window has its say on the items (WM_INITMENU) when the whole
        // menu is about to show.
        reply << (args.value(0).toInt() == 0 && Rebuild(true));
    } else if (member == QStringLiteral("AboutToShowGroup")) {
        QList<int> ids = qdbus_cast<QList<int>>(args.value(0));
        // The reply is (updatesNeeded, idErrors). Only the root is ever reported as needing an
        // update, and only when the rebuild changed the layout. No id is reported as an error.
        bool changed = ids.contains(0) && Rebuild(true);
        reply << QVariant::fromValue(changed ? QList<int>{0} : QList<int>{}) << QVariant::fromValue(QList<int>{});
    } else if (member == QStringLiteral("Event")) {
        // Arguments are (id, name, data, timestamp); only the first two are used, and Take ignores
        // anything it does not handle.
        Take(args.value(1).toString(), args.value(0).toInt());
    } else if (member == QStringLiteral("EventGroup")) {
        QList<int> unknown;
        for (const MenuEvent &e : qdbus_cast<QList<MenuEvent>>(args.value(0))) {
            // Id 0, the root, counts as known, so an "opened" on it reaches Take. Ids past the
            // last item are returned as unknown.
            if (e.id < 0 || size_t(e.id) > commands_.size()) unknown.append(e.id);
            else Take(e.name, e.id);
        }
        reply << QVariant::fromValue(unknown);
    } else if (member == QStringLiteral("GetGroupProperties")) {
        QList<int> ids = qdbus_cast<QList<int>>(args.value(0));
        // An empty id list asks for every item: ids 1 through the item count.
        if (ids.isEmpty())
            for (size_t i = 1; i <= properties_.size(); ++i) ids.append(int(i));
        QList<MenuItemProperties> found;
        for (int id : ids)
            if (id > 0 && size_t(id) <= properties_.size()) found.append({id, properties_[size_t(id) - 1]});
        reply << QVariant::fromValue(found);
    } else if (member == QStringLiteral("GetProperty")) {
        int id = args.value(0).toInt();
        QString name = args.value(1).toString();
        // Also fails for a property the item lacks. For example, asking a separator, which has
        // only "type", for its "label" is an error.
        if (id <= 0 || size_t(id) > properties_.size() || !properties_[size_t(id) - 1].contains(name)) {
            bus.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item property")));
            return;
        }
        reply << QVariant::fromValue(QDBusVariant(properties_[size_t(id) - 1].value(name)));
    } else {
        bus.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return;
    }
    // Event sends an empty reply when one is wanted, because its branch adds nothing.
    if (m.isReplyRequired()) bus.send(m.createReply(reply));
}

// The host opening the whole menu is the user's click on the item; a
// click on an item is the menu's choice.
void MenuExport::Take(const QString &event, int id) {
    // "opened" counts only on the root. Submenus and separators keep command 0, so clicking them
    // does nothing.
    if (event == QStringLiteral("opened") && id == 0) {
        StatusMenuOpened(w_);
    } else if (event == QStringLiteral("clicked") && id > 0 && size_t(id) <= commands_.size() &&
               commands_[size_t(id) - 1] != 0) {
        StatusMenuChosen(w_, commands_[size_t(id) - 1]);
    }
}

// Numbers items in pre-order, and a submenu's id comes before those of its items. For example,
// with [Restore, Move{A, B}, separator, Close], Restore is 1, Move 2, A 3, B 4, the separator 5
// and Close 6.
MenuNode MenuExport::Node(HMENU menu, bool blocked) {
    MenuNode node;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MenuNode child;
        // The id is one past the table size. The slots are pushed before recursing, so a submenu's
        // items number on from here, and entry id - 1 belongs to this item.
        child.id = int(commands_.size()) + 1;
        commands_.push_back(0);
        properties_.emplace_back();
        HMENU sub = GetSubMenu(menu, i);
        // A submenu's state carries its item count in the high byte, where
        // a plain item has MF_SEPARATOR: only its low byte is flags.
        UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        // The mask must come before the separator test, or a submenu with enough items would read
        // as a separator.
        if (sub) state &= 0xFF;
        if (!sub && (state & MF_SEPARATOR)) {
            child.properties[QStringLiteral("type")] = QStringLiteral("separator");
        } else {
            // Labels longer than 255 bytes are cut.
            char text[256] = {};
            GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
            child.properties[QStringLiteral("label")] = Label(QString::fromLocal8Bit(text));
            // While a modal dialog is up nothing in the menu can be chosen.
            child.properties[QStringLiteral("enabled")] = !blocked && !(state & (MF_GRAYED | MF_DISABLED));
            // Unchecked items carry no toggle properties at all.
            if (state & MF_CHECKED) {
                child.properties[QStringLiteral("toggle-type")] = QStringLiteral("checkmark");
                child.properties[QStringLiteral("toggle-state")] = 1;
            }
            if (sub) {
                child.properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
                // Only the children of the recursive result are kept; its own id of 0 is thrown
                // away.
                child.children = Node(sub, blocked).children;
            } else {
                // Only plain items get a command; separators and submenus keep 0.
                commands_[size_t(child.id) - 1] = GetMenuItemID(menu, i);
            }
        }
        // Stored for every item, separators too, for the property calls to answer from.
        properties_[size_t(child.id) - 1] = child.properties;
        node.children.append(QDBusVariant(QVariant::fromValue(child)));
    }
    return node;
}

// Reads the system menu afresh, after the window has had its say on the
// items (WM_INITMENU greys and checks them) when asked. True when it changed.
bool MenuExport::Rebuild(bool initMenu) {
    HMENU sys = GetSystemMenu(w_, FALSE);
    if (!sys) return false;
    // No WM_INITMENU goes out while input is blocked.
    if (initMenu && !InputBlocked(w_)) SendMessage(w_, WM_INITMENU, reinterpret_cast<WPARAM>(sys), 0);
    // The window's WM_INITMENU handling may have destroyed it. In that case the old tree and
    // tables are kept.
    if (!IsWindow(w_)) return false;
    // Both tables must start empty, because Node takes each new id from the table size.
    commands_.clear();
    properties_.clear();
    MenuNode fresh = Node(sys, InputBlocked(w_));
    fresh.properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
    // While revision_ is 0 the read always counts as a change, so the first GetLayout answers
    // revision 1 and a LayoutUpdated goes out.
    bool same = Flat(root_) == Flat(fresh) && revision_ > 0;
    root_ = fresh;
    if (same) return false;
    ++revision_;
    // The parent argument 0 tells the host to fetch the layout again from the root.
    signal_(QStringLiteral("LayoutUpdated"), {QVariant::fromValue(revision_), QVariant::fromValue(0)});
    return true;
}

// Calls after the first do nothing. The list types are needed too, since Handle uses qdbus_cast on
// QList<MenuEvent> and replies with QList<MenuItemProperties>.
void RegisterMenuExportTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    qDBusRegisterMetaType<MenuNode>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<QList<MenuItemProperties>>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
}

}  // namespace win16::user
