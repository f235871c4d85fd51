// A stand-in notification server on the session bus: answers
// GetCapabilities with the capabilities given and records every Notify call
// as one line in the record file. Prints "ready <pid>" once it owns the name.
//   notification_standin RECORD-FILE CAPABILITY,...
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <unistd.h>

#include <cstdio>

namespace {

// Handles calls on whatever path it is registered at. GetCapabilities is answered with the list
// given on the command line. Each Notify call appends one record line and is answered with a new
// id. Any other member returns false, which leaves it unhandled.
class Server : public QDBusVirtualObject {
public:
    Server(QString record, QStringList capabilities)
        : record_(std::move(record)), capabilities_(std::move(capabilities)) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override {
        if (message.member() == "GetCapabilities") {
            bus.send(message.createReply(QVariant(capabilities_)));
            return true;
        }
        if (message.member() != "Notify") return false;
        const QList<QVariant> a = message.arguments();
        // The record line starts with the call's signature, followed by each argument's string
        // form, all joined by '|'.
        QStringList fields{message.signature()};
        for (const QVariant &v : a) fields << v.toString();
        QFile file(record_);
        // The file is reopened in append mode on each call, so lines pile up. If it cannot be
        // opened, nothing is recorded, but the call is still answered.
        if (file.open(QIODevice::Append)) file.write((fields.join('|') + '\n').toUtf8());
        // Ids count up from 1, one per Notify.
        bus.send(message.createReply(QVariant(uint(++last_))));
        return true;
    }

private:
    QString record_;
    QStringList capabilities_;
    uint last_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: notification_standin RECORD-FILE CAPABILITY,...\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Server server(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).split(','));
    // The object is registered before the name is claimed, so a caller that finds the name also
    // finds the object.
    if (!bus.registerVirtualObject("/org/freedesktop/Notifications", &server) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "notification_standin: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // The line is flushed at once because a reader through a pipe would otherwise wait on buffered
    // output.
    std::printf("ready %d\n", int(getpid()));
    std::fflush(stdout);
    return app.exec();
}
