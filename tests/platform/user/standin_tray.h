// A desktop's tray on a private session bus, for the status item's tests:
// a session bus of its own (dbus-daemon), a stand-in watcher served from a
// thread of its own, as a separate program would, so it sees calls at once
// and can hold them unanswered while the program under test runs, and host
// names that come and go.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tempdir.h"

namespace usertest {

// A session bus of our own, on which nothing is started on demand.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    const std::string &address() const { return address_; }

private:
    testsupport::TempDir dir_{"tikora-bus"};
    std::string address_;
    int pid_ = -1;
};

class StandInWatcherObject;

class StandInTray {
public:
    struct Options {
        bool hold = false;      // RegisterStatusNotifierItem gets no answer until Release
        bool saysHost = true;   // what IsStatusNotifierHostRegistered answers
        bool inDaemon = false;  // the watcher's connection also owns org.kde.kded5
        bool host = true;       // a host name is on the bus from the start
    };
    explicit StandInTray(Options options);
    ~StandInTray();

    // Answers the calls held so far, and every later one at once.
    void Release();
    // RegisterStatusNotifierItem calls so far.
    int Registers() const;
    // IsStatusNotifierHostRegistered asked so far.
    int Asks() const;
    // When each registration arrived, in seconds from the first.
    std::vector<double> RegisterTimes() const;
    // A host's name comes onto the bus or goes.
    void AddHost();
    void RemoveHost();
    // The connection a host uses, to call the item as a tray would.
    QDBusConnection HostBus() const;

private:
    friend class StandInWatcherObject;
    mutable std::mutex lock_;
    Options options_;
    std::vector<std::chrono::steady_clock::time_point> registers_;
    std::vector<QDBusMessage> held_;
    int asks_ = 0;
    std::string watcherName_, hostName_;  // the connections' names
    QThread thread_;
    std::unique_ptr<StandInWatcherObject> object_;
};

}  // namespace usertest
