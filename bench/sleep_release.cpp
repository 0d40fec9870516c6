// Times how long the machine's sleep is held back to put the volumes away: from logind's
// PrepareForSleep(true) (sent here through dbusmock's logind on the test bed's system bus) to the
// moment Berthline lets go of its delay inhibitor, with every mounted volume named PREFIX*
// unmounted by then. Prints the milliseconds on stdout.
//   sleep_release PREFIX COUNT
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "network/GioShareService.h"
#include "network/TcpProbe.h"
#include "platform/Alerts.h"
#include "platform/LogindSleep.h"
#include "platform/Notifier.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace
{
class NoAlerts final : public Alerts
{
public:
    int run(const QString& title, const QString&, const QList<Button>& buttons) override
    {
        std::fprintf(stderr, "sleep_release: alert: %s\n", qPrintable(title));
        return int(buttons.size()) - 1;
    }
};

class SilentNotifier final : public Notifier
{
public:
    void notify(const QString&, const QString&) override {}
};

bool announceSleep()
{
    QDBusMessage emitSignal =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.DBus.Mock", "EmitSignal");
    emitSignal << QStringLiteral("org.freedesktop.login1.Manager")
               << QStringLiteral("PrepareForSleep") << QStringLiteral("b") << QVariantList{true};
    return QDBusConnection::systemBus().call(emitSignal).type() == QDBusMessage::ReplyMessage;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: sleep_release PREFIX COUNT\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();

    QTemporaryDir config;
    SystemScheduler scheduler;
    Background background(scheduler);
    UDisks2Service service;
    NoAlerts alerts;
    SilentNotifier notifier;
    SystemWorkspace workspace(background);
    LogindSleep sleep(QDBusConnection::systemBus());
    Engine engine({scheduler,
                   background,
                   service,
                   std::make_unique<GioShareService>(background),
                   TcpProbe::prober(scheduler),
                   alerts,
                   notifier,
                   workspace,
                   config.path(),
                   nullptr,
                   &VolumeSpace::read,
                   {},
                   &sleep});
    DiskManager& disks = engine.disks;
    const auto mounted = [&] {
        int n = 0;
        for (const Drive& drive : disks.drives())
            n += drive.name.startsWith(prefix) && drive.isMounted();
        return n;
    };

    QElapsedTimer timer;
    QTimer poll;
    poll.setInterval(1);
    // Ready once the volumes are known mounted and the inhibitor is held.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!timer.isValid()) {
            if (mounted() == count && sleep.holding()) {
                if (!announceSleep()) {
                    std::fprintf(stderr, "sleep_release: no logind mock on the system bus\n");
                    QCoreApplication::exit(1);
                }
                timer.start();
            }
            return;
        }
        if (sleep.holding())
            return;
        const qint64 ms = timer.elapsed();
        if (mounted() != 0) {
            std::fprintf(stderr, "sleep_release: %d volumes still mounted\n", mounted());
            QCoreApplication::exit(1);
            return;
        }
        std::printf("%lld\n", ms);
        QCoreApplication::exit(0);
    });
    if (!engine.start()) {
        std::fprintf(stderr, "sleep_release: no system bus\n");
        return 1;
    }
    sleep.start();
    poll.start();
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
