#include "standin_tray.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace usertest {

PrivateBus::PrivateBus() {
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << dir_ / "bus"
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    // With --fork the daemon runs in the background; it prints its address line and then its pid
    // line, and they are read back in that order.
    std::string command = "dbus-daemon --config-file=" + (dir_ / "bus.conf") + " --fork --print-address=1 --print-pid=1";
    FILE *p = popen(command.c_str(), "r");
    char address[512] = {}, pid[64] = {};
    // If either line is missing, address_ stays empty and pid_ stays -1, so the destructor signals
    // nothing.
    if (p && std::fgets(address, sizeof address, p) && std::fgets(pid, sizeof pid, p)) {
        address_ = address;
        // Strips the trailing newline, so "unix:path=/x/bus\n" becomes "unix:path=/x/bus".
        address_.erase(address_.find_last_not_of('\n') + 1);
        pid_ = std::atoi(pid);
    }
    if (p) pclose(p);
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
}

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kHost = QStringLiteral("org.kde.StatusNotifierHost-4242");
int instances = 0;
}  // namespace

// The watcher's object; its calls arrive in the stand-in's thread.
class StandInWatcherObject : public QDBusVirtualObject {
public:
    explicit StandInWatcherObject(StandInTray *tray) : tray_(tray) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override {
        std::lock_guard<std::mutex> hold(tray_->lock_);
        if (m.member() == QStringLiteral("RegisterStatusNotifierItem")) {
            tray_->registers_.push_back(std::chrono::steady_clock::now());
            if (tray_->options_.hold) {
                // A delayed reply stops Qt from answering on its own; the message waits in held_
                // until Release answers it.
                m.setDelayedReply(true);
                tray_->held_.push_back(m);
                return true;
            }
            bus.send(m.createReply());
            return true;
        }
        if (m.member() == QStringLiteral("Get")) {
            // A properties Get carries the interface and then the property, so index 1 is the
            // property's name.
            QString name = m.arguments().value(1).toString();
            QVariant value;
            if (name == QStringLiteral("IsStatusNotifierHostRegistered")) {
                value = tray_->options_.saysHost;
                ++tray_->asks_;
            }
            else if (name == QStringLiteral("ProtocolVersion")) value = 0;
            else if (name == QStringLiteral("RegisteredStatusNotifierItems")) value = QStringList();
            bus.send(m.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        bus.send(m.createReply());
        return true;
    }

private:
    StandInTray *tray_;
};

StandInTray::StandInTray(Options options) : options_(options) {
    int n = ++instances;
    watcherName_ = "standin-watcher-" + std::to_string(n);
    hostName_ = "standin-host-" + std::to_string(n);
    thread_.start();
    object_ = std::make_unique<StandInWatcherObject>(this);
    object_->moveToThread(&thread_);
    QDBusConnection watcher =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromStdString(watcherName_));
    // The last stand-in's names go with its connections, a moment after.
    for (int i = 0; i < 500 && (watcher.interface()->isServiceRegistered(kWatcher) ||
                                watcher.interface()->isServiceRegistered(kHost) ||
                                watcher.interface()->isServiceRegistered(QStringLiteral("org.kde.kded5")));
         ++i)
        QThread::msleep(10);
    // The object is registered on thread_, and the blocking connection makes the constructor wait
    // until that is done.
    QMetaObject::invokeMethod(object_.get(), [this, watcher]() mutable {
        watcher.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), object_.get());
    }, Qt::BlockingQueuedConnection);
    if (options_.inDaemon) watcher.registerService(QStringLiteral("org.kde.kded5"));
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromStdString(hostName_));
    if (options_.host) AddHost();
    // The watcher name comes last, so a program that sees it appear already finds the daemon and
    // host names.
    watcher.registerService(kWatcher);
}

StandInTray::~StandInTray() {
    // The connections close before the thread stops, and object_ is destroyed only after that, so
    // no call can reach a deleted object.
    QDBusConnection::disconnectFromBus(QString::fromStdString(hostName_));
    QDBusConnection::disconnectFromBus(QString::fromStdString(watcherName_));
    thread_.quit();
    thread_.wait();
    object_.reset();
}

void StandInTray::Release() {
    std::lock_guard<std::mutex> hold(lock_);
    options_.hold = false;
    QDBusConnection watcher(QString::fromStdString(watcherName_));
    for (const QDBusMessage &m : held_) watcher.send(m.createReply());
    held_.clear();
}

int StandInTray::Registers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return int(registers_.size());
}

int StandInTray::Asks() const {
    std::lock_guard<std::mutex> hold(lock_);
    return asks_;
}

std::vector<double> StandInTray::RegisterTimes() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<double> out;
    // Times are counted from the first arrival: arrivals at t0, t0+1 s and t0+3 s give {0, 1, 3}.
    // If there are none, the result is empty.
    for (auto t : registers_) out.push_back(std::chrono::duration<double>(t - registers_.front()).count());
    return out;
}

void StandInTray::AddHost() { HostBus().registerService(kHost); }

void StandInTray::RemoveHost() { HostBus().unregisterService(kHost); }

QDBusConnection StandInTray::HostBus() const { return QDBusConnection(QString::fromStdString(hostName_)); }

}  // namespace usertest
