// The window's system menu offered on the session bus (dbusmenu), for a
// tray to show beside the window's status item: every item, submenu,
// greying and check, read afresh from the menu whenever the tray asks.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

#include "win16/user.h"

namespace win16::user {

// One node of the menu's layout as dbusmenu sends it: (ia{sv}av).
struct MenuNode {
    int id = 0;                     // 0: the root
    QVariantMap properties;         // label, enabled, toggle-state ...
    QList<QDBusVariant> children;   // each a MenuNode
};

// An item's properties, as GetGroupProperties answers them: (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

// One event of EventGroup: (isvu).
struct MenuEvent {
    int id = 0;           // the item
    QString name;         // "clicked", "opened", "closed", "hovered"
    QDBusVariant data;    // unused by the events we take
    uint timestamp = 0;   // when it happened, for the host
};

QDBusArgument &operator<<(QDBusArgument &a, const MenuNode &n);
const QDBusArgument &operator>>(const QDBusArgument &a, MenuNode &n);
QDBusArgument &operator<<(QDBusArgument &a, const MenuItemProperties &p);
const QDBusArgument &operator>>(const QDBusArgument &a, MenuItemProperties &p);
QDBusArgument &operator<<(QDBusArgument &a, const MenuEvent &e);
const QDBusArgument &operator>>(const QDBusArgument &a, MenuEvent &e);

class MenuExport {
public:
    // signal(name, arguments) sends a signal of the menu's object.
    MenuExport(HWND w, std::function<void(const QString &, const QVariantList &)> signal);

    static QString Introspection();
    static QVariantMap Properties();

    // Answers one call of the com.canonical.dbusmenu interface.
    void Handle(const QDBusMessage &m, const QDBusConnection &bus);

private:
    MenuNode Node(HMENU menu, bool blocked);
    bool Rebuild(bool initMenu);
    void Take(const QString &event, int id);

    HWND w_;
    std::function<void(const QString &, const QVariantList &)> signal_;
    MenuNode root_;                  // the menu as last read
    uint revision_ = 0;              // bumped at each change of root_
    std::vector<UINT> commands_;     // menu command of each item id (id - 1), 0 for none
    std::vector<QVariantMap> properties_;  // each item's properties (id - 1)
};

// Makes the layout's types known to the bus, once.
void RegisterMenuExportTypes();

}  // namespace win16::user

Q_DECLARE_METATYPE(win16::user::MenuNode)
Q_DECLARE_METATYPE(win16::user::MenuItemProperties)
Q_DECLARE_METATYPE(win16::user::MenuEvent)
