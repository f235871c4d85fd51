// The iconic window as a status item of the desktop's tray on a Wayland
// session, where no program may place a window of its own on the desktop.
// The item (StatusNotifierItem over the session bus) shows the class icon
// and the caption; its menu is the window's system menu, exported over
// dbusmenu (menuexport.cpp), and the item is a menu and nothing else: the
// tray shows that menu on a click, and opening it is the click on the icon.
// Flashing asks for attention.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QtEndian>

#include <unistd.h>

#include <map>

#include "internal.h"
#include "menuexport.h"

namespace {

// One picture of the icon: (iiay), ARGB32 in network byte order.
struct IconPixmap {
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

Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)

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

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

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

class StatusItem : public QDBusVirtualObject {
public:
    explicit StatusItem(HWND w)
        : w_(w), menu_(w, [this](const QString &name, const QVariantList &args) {
              Signal(kMenuPath, kMenuInterface, name, args);
          }) {}

    // Puts the item and its menu on the bus under a name of their own and
    // asks the tray's watcher to take it (answered later); false when the
    // bus refuses the name.
    bool Publish() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return false;
        service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(++published);
        if (!bus.registerService(service_)) {
            service_.clear();
            return false;
        }
        bus.registerVirtualObject(kItemPath, this);
        bus.registerVirtualObject(kMenuPath, this);
        RegisterWithWatcher(service_);
        return true;
    }

    void Withdraw() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kItemPath);
        bus.unregisterObject(kMenuPath);
        if (!service_.isEmpty()) {
            ForgetWatcherRegistration(service_);
            bus.unregisterService(service_);
        }
        service_.clear();
    }

    // The tray's watcher took the item.
    bool Registered() const { return !service_.isEmpty() && RegisteredWithWatcher(service_); }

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
                "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
                "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
                "<method name=\"ProvideXdgActivationToken\"><arg name=\"token\" type=\"s\" direction=\"in\"/>"
                "</method>"
                "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
                "<signal name=\"NewToolTip\"/><signal name=\"NewStatus\"><arg type=\"s\"/></signal>"
                "</interface>");
        if (path == kMenuPath) return MenuExport::Introspection();
        return {};
    }

    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override {
        const QString &member = m.member();
        const QVariantList args = m.arguments();
        if (m.interface() == kProperties) {
            QVariantMap all = m.path() == kItemPath ? ItemProperties() : MenuExport::Properties();
            QVariantList reply;
            if (member == QStringLiteral("GetAll")) {
                reply << all;
            } else if (member == QStringLiteral("Get") && all.contains(args.value(1).toString())) {
                reply << QVariant::fromValue(QDBusVariant(all.value(args.value(1).toString())));
            } else {
                bus.send(m.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
                return true;
            }
            bus.send(m.createReply(reply));
            return true;
        }
        if (m.path() == kMenuPath) {
            menu_.Handle(m, bus);
            return true;
        }
        if (m.path() != kItemPath) return false;
        if (member == QStringLiteral("Activate")) {
            // The item is its menu and has no action of its own. A tray that
            // asks for one anyway (Plasma's, on a left click) shows the
            // exported menu when told there is none; GNOME's then opens the
            // menu at once instead of waiting for a double click.
            bus.send(m.createErrorReply(QDBusError::UnknownMethod,
                                        QStringLiteral("The item is a menu: show its menu")));
            return true;
        }
        if (member == QStringLiteral("ContextMenu")) {
            // A tray that cannot show the exported menu asks for ours.
            QPoint at(args.value(0).toInt(), args.value(1).toInt());
            HWND w = w_;
            // Not inside the bus's call: the menu runs a loop of its own.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [w, at] { ClickStatusItem(w, at); },
                                      Qt::QueuedConnection);
        } else if (member == QStringLiteral("ProvideXdgActivationToken")) {
            // Lets the next window raised on the user's behalf come forward.
            SetActivationToken(args.value(0).toString());
        }
        if (m.isReplyRequired()) bus.send(m.createReply());
        return true;
    }

private:
    QString Status() const { return attention_ ? QStringLiteral("NeedsAttention") : QStringLiteral("Active"); }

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

    void Signal(const QString &path, const QString &iface, const QString &name, const QVariantList &args) {
        if (service_.isEmpty()) return;
        QDBusMessage s = QDBusMessage::createSignal(path, iface, name);
        s.setArguments(args);
        QDBusConnection::sessionBus().send(s);
    }

    static inline int published = 0;  // items put on the bus so far, for fresh names

    HWND w_;
    QString service_;                 // our name on the bus, empty when withdrawn
    QImage image_;
    QString caption_;
    bool attention_ = false;          // flashing
    MenuExport menu_;                 // the system menu on the bus
};

std::map<HWND, StatusItem *> items;

void RegisterTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterMenuExportTypes();
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<QList<IconPixmap>>();
    qDBusRegisterMetaType<ToolTip>();
}

}  // namespace

bool ShowStatusItem(HWND w, const QImage &image, const QString &caption, bool attention) {
    RegisterTypes();
    StatusItem *&item = items[w];
    if (!item) {
        item = new StatusItem(w);
        if (!item->Publish()) {
            delete item;
            items.erase(w);
            return false;
        }
    }
    item->Changed(image, caption, attention);
    return item->Registered();
}

void HideStatusItem(HWND w) {
    auto it = items.find(w);
    if (it == items.end()) return;
    it->second->Withdraw();
    delete it->second;
    items.erase(it);
}

}  // namespace win16::user
