// Desktop notifications through the session bus. The server is asked for its
// capabilities first, without waiting: a body is escaped only for servers
// that read markup, and with no server the question simply fails.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "win16/notify.h"

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 10000;  // a busy server may be slow; nobody waits on it

// A session bus is named, or lies where the session puts it. Without one,
// connecting would try to launch a bus of its own for this program.
bool SessionBusKnown() {
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

QString MarkupEscaped(const QString &text) {
    QString out;
    for (QChar c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool win16::NotifyDesktop(const char *appName, const char *summary, const char *body) {
    if (!QCoreApplication::instance() || !SessionBusKnown()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QString app = QString::fromUtf8(appName), title = QString::fromUtf8(summary), text = QString::fromUtf8(body);
    QDBusMessage question = QDBusMessage::createMethodCall(kService, kPath, kService, "GetCapabilities");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(question, kTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [=](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QStringList> capabilities = *w;
        w->deleteLater();
        if (capabilities.isError()) return;  // no server
        bool markup = capabilities.value().contains("body-markup");
        QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
        notify << app << uint(0) << app.toLower() << title << (markup ? MarkupEscaped(text) : text)
               << QStringList() << QVariantMap() << int(-1);
        QDBusConnection(bus).asyncCall(notify, kTimeoutMs);
    });
    return true;
}
