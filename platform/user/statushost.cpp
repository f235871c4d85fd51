// Tray hosts on the session bus: whether one shows status items now, and
// the registration of items with the tray's watcher. Nothing here waits
// for an answer: a hung or stopped tray must never hold up the program's
// loop. Calls to the watcher go one at a time; one that fails or gets no
// answer is made again after a pause that doubles up to a minute.
//
// A host counts while its name (org.kde.StatusNotifierHost-*,
// org.freedesktop.StatusNotifierHost-*) is on the bus. A watcher with no
// such name beside it may be a host itself (GNOME's extension serves the
// watcher inside the shell and takes no host name); its word is taken then,
// unless a host name has come and gone under it, or it lives in KDE's
// daemon, which keeps the watcher for the panel, shows nothing itself and
// goes on saying that a host is registered after the panel has gone.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "internal.h"

namespace win16::user {
namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QStringList kDaemonNames = {QStringLiteral("org.kde.kded5"), QStringLiteral("org.kde.kded6")};

constexpr int kCallTimeout = 3000;  // ms before a watcher's silence counts as a failure
constexpr int kFirstPause = 1000;   // ms before the first retry
constexpr int kLastPause = 60000;   // the longest pause

bool IsHostName(const QString &name) {
    return name.startsWith(QStringLiteral("org.kde.StatusNotifierHost-")) ||
           name.startsWith(QStringLiteral("org.freedesktop.StatusNotifierHost-"));
}

// One call to the watcher waiting its turn.
struct WatcherCall {
    bool ask = false;   // true: is a host registered? false: register service
    QString service;    // the item's bus name, to register
};

// What is known of the session's tray.
struct Tray {
    std::function<void()> changed;        // told when presence or a registration changes
    std::map<QString, QString> owners;    // the watcher's and the daemons' names: unique owner
    std::set<QString> hosts;              // host names on the bus
    std::set<QString> touched;            // names whose change was seen before the first listing came
    bool hostCameAndWent = false;         // under the present watcher
    bool watcherSaysHost = false;         // its last answer to IsStatusNotifierHostRegistered
    std::deque<WatcherCall> calls;        // waiting calls, the one under way first
    bool calling = false;                 // a call is under way
    int pause = 0;                        // ms before the next retry; 0 after a success
    unsigned generation = 0;              // bumped when the watcher changes owner
    QTimer retry;                         // the pause before a retry
    QTimer askAgain;                      // the watcher said a host came or went
    QDBusServiceWatcher relay;            // carries the bus's NameOwnerChanged
    std::set<QString> wanted;             // items to register
    std::set<QString> registered;         // items the present watcher took
    bool present = false;                 // as last told
};
Tray *tray = nullptr;

QString Owner(const QString &name) {
    auto it = tray->owners.find(name);
    return it == tray->owners.end() ? QString() : it->second;
}

bool Present() {
    QString watcher = Owner(kWatcherService);
    if (watcher.isEmpty()) return false;
    if (!tray->hosts.empty()) return true;
    bool inDaemon = std::any_of(kDaemonNames.begin(), kDaemonNames.end(),
                                [&](const QString &d) { return Owner(d) == watcher; });
    return tray->watcherSaysHost && !tray->hostCameAndWent && !inDaemon;
}

void Update() {
    bool now = Present();
    if (now == tray->present) return;
    tray->present = now;
    tray->changed();
}

void Next();

void Queue(WatcherCall call) {
    if (call.ask && std::any_of(tray->calls.begin() + (tray->calling ? 1 : 0), tray->calls.end(),
                                [](const WatcherCall &c) { return c.ask; }))
        return;
    tray->calls.push_back(std::move(call));
    Next();
}

void Finished(QDBusPendingCallWatcher *call, unsigned generation) {
    call->deleteLater();
    if (generation != tray->generation) return;  // asked of a watcher that has gone
    tray->calling = false;
    QDBusMessage answer = call->reply();
    if (answer.type() != QDBusMessage::ReplyMessage) {
        tray->pause = tray->pause ? std::min(tray->pause * 2, kLastPause) : kFirstPause;
        tray->retry.start(tray->pause);
        return;
    }
    tray->pause = 0;
    WatcherCall done = tray->calls.front();
    tray->calls.pop_front();
    if (done.ask) {
        tray->watcherSaysHost = !answer.arguments().isEmpty() &&
                                qvariant_cast<QDBusVariant>(answer.arguments().first()).variant().toBool();
        Update();
    } else if (tray->wanted.count(done.service)) {
        tray->registered.insert(done.service);
        tray->changed();
    }
    Next();
}

void Next() {
    while (!tray->calling && !tray->retry.isActive() && !tray->calls.empty() && !Owner(kWatcherService).isEmpty()) {
        const WatcherCall &call = tray->calls.front();
        QDBusMessage m;
        if (call.ask) {
            m = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties, QStringLiteral("Get"));
            m << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        } else if (tray->wanted.count(call.service) && !tray->registered.count(call.service)) {
            m = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                               QStringLiteral("RegisterStatusNotifierItem"));
            m << call.service;
        } else {
            tray->calls.pop_front();  // withdrawn meanwhile, or already taken
            continue;
        }
        tray->calling = true;
        auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, kCallTimeout));
        unsigned generation = tray->generation;
        QObject::connect(pending, &QDBusPendingCallWatcher::finished,
                         [pending, generation] { Finished(pending, generation); });
    }
}

// A name of the bus changed owner (new empty: it went).
void NameChanged(const QString &name, const QString &newOwner, bool listed) {
    if (listed && tray->touched.count(name)) return;  // the change was newer than the listing
    if (!listed) tray->touched.insert(name);
    if (IsHostName(name)) {
        if (!newOwner.isEmpty()) tray->hosts.insert(name);
        else if (tray->hosts.erase(name)) tray->hostCameAndWent = true;
        Update();
        return;
    }
    if (name != kWatcherService && !kDaemonNames.contains(name)) return;
    if (newOwner.isEmpty()) tray->owners.erase(name);
    else tray->owners[name] = newOwner;
    if (name == kWatcherService) {
        // A new watcher knows nothing of us: start afresh with it.
        ++tray->generation;
        tray->calling = false;
        tray->calls.clear();
        tray->retry.stop();
        tray->pause = 0;
        tray->registered.clear();
        tray->watcherSaysHost = false;
        tray->hostCameAndWent = false;
        if (!newOwner.isEmpty()) {
            tray->calls.push_back({true, {}});
            for (const QString &service : tray->wanted) tray->calls.push_back({false, service});
        }
        Update();
        tray->changed();  // the registrations went with the old watcher
        Next();
        return;
    }
    Update();
}

void Start(const std::function<void()> &changed) {
    tray = new Tray;
    tray->changed = changed;
    tray->retry.setSingleShot(true);
    QObject::connect(&tray->retry, &QTimer::timeout, [] { Next(); });
    tray->askAgain.setSingleShot(true);
    tray->askAgain.setInterval(0);
    QObject::connect(&tray->askAgain, &QTimer::timeout, [] { Queue({true, {}}); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The bus's NameOwnerChanged reaches a lambda through a Qt signal of the
    // same shape.
    bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), &tray->relay,
                SIGNAL(serviceOwnerChanged(QString, QString, QString)));
    QObject::connect(&tray->relay, &QDBusServiceWatcher::serviceOwnerChanged,
                     [](const QString &name, const QString &, const QString &newOwner) {
                         NameChanged(name, newOwner, false);
                     });
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(signal), &tray->askAgain,
                    SLOT(start()));
    // What is on the bus already.
    auto *list = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ListNames"))));
    QObject::connect(list, &QDBusPendingCallWatcher::finished, [list] {
        list->deleteLater();
        QDBusPendingReply<QStringList> names = *list;
        if (names.isError()) return;
        for (const QString &name : names.value()) {
            if (IsHostName(name)) {
                NameChanged(name, QStringLiteral("?"), true);
                continue;
            }
            if (name != kWatcherService && !kDaemonNames.contains(name)) continue;
            QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                              QStringLiteral("GetNameOwner"));
            ask << name;
            auto *owner = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask));
            QObject::connect(owner, &QDBusPendingCallWatcher::finished, [owner, name] {
                owner->deleteLater();
                QDBusPendingReply<QString> who = *owner;
                if (!who.isError()) NameChanged(name, who.value(), true);
            });
        }
    });
}

}  // namespace

bool StatusHostPresent() { return tray && tray->present; }

void WatchStatusHosts(const std::function<void()> &changed) {
    if (tray || !QDBusConnection::sessionBus().isConnected()) return;
    Start(changed);
}

void RegisterWithWatcher(const QString &service) {
    if (!tray || !tray->wanted.insert(service).second) return;
    Queue({false, service});
}

void ForgetWatcherRegistration(const QString &service) {
    if (!tray) return;
    tray->wanted.erase(service);
    tray->registered.erase(service);
}

bool RegisteredWithWatcher(const QString &service) { return tray && tray->registered.count(service); }

}  // namespace win16::user
