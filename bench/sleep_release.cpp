// Times how long the machine's sleep is held back to put the volumes away: from logind's
// PrepareForSleep(true) (sent here through dbusmock's logind on the test bed's system bus) to the
// moment Berthline lets go of its delay inhibitor, with every mounted volume named PREFIX*
// unmounted by then. Run inside the share bed (SHAREBED_* set), its two shares (the guest share
// and the one behind the bed's password) are mounted first and put away too. Prints the
// milliseconds on stdout.
//   sleep_release PREFIX COUNT
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "network/GioShareService.h"
#include "network/PasswordPrompt.h"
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

// The share bed's two shares, when this runs inside it.
QList<NetworkShare> bedShares()
{
    const QString host = qEnvironmentVariable("SHAREBED_HOST");
    if (host.isEmpty())
        return {};
    const QString port = qEnvironmentVariable("SHAREBED_PORT");
    const QString server = port == QLatin1String("445") ? host : host + u':' + port;
    NetworkShare guest;
    guest.name = QStringLiteral("Public");
    guest.url =
        QStringLiteral("smb://%1/%2").arg(server, qEnvironmentVariable("SHAREBED_GUEST_SHARE"));
    NetworkShare media;
    media.name = QStringLiteral("Media");
    media.url =
        QStringLiteral("smb://%1/%2").arg(server, qEnvironmentVariable("SHAREBED_USER_SHARE"));
    media.user = qEnvironmentVariable("SHAREBED_USER");
    return {guest, media};
}

// Answers the server's question with the bed's password, as the user would have typed it.
class BedPassword final : public PasswordPrompt
{
public:
    void askPassword(const NetworkShare&, const QString& user, bool again, Reply reply) override
    {
        if (again) {
            std::fprintf(stderr, "sleep_release: the bed's password was refused\n");
            reply(std::nullopt);
            return;
        }
        reply(Credentials{user, qEnvironmentVariable("SHAREBED_PASSWORD"), false});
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
    BedPassword password;
    auto shares = std::make_unique<GioShareService>(background);
    shares->setPasswordPrompt(&password);
    Engine engine({scheduler,
                   background,
                   service,
                   std::move(shares),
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
    const QList<NetworkShare> configured = bedShares();
    if (!configured.isEmpty()) {
        AppConfig config = engine.store.config();
        config.shares = configured;
        engine.store.setConfig(config);
    }
    const auto counted = [&](const Drive& drive) {
        return drive.kind == Drive::Kind::network || drive.name.startsWith(prefix);
    };
    const auto mounted = [&] {
        int n = 0;
        for (const Drive& drive : disks.drives())
            n += counted(drive) && drive.isMounted();
        return n;
    };
    const int expected = count + int(configured.size());
    bool sharesAsked = false;
    qint64 released = -1; // ms from the announcement to the inhibitor let go

    QElapsedTimer timer;
    QTimer poll;
    poll.setInterval(1);
    // Ready once the volumes are known mounted and the inhibitor is held.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!timer.isValid()) {
            // The shares are mounted once they are listed, as a user would have them.
            QList<Drive> listed;
            for (const Drive& drive : disks.drives())
                if (drive.kind == Drive::Kind::network)
                    listed.append(drive);
            if (!sharesAsked && !configured.isEmpty() && listed.size() == configured.size()) {
                sharesAsked = true;
                for (const Drive& drive : std::as_const(listed))
                    disks.mount(drive, [name = drive.name](const Outcome& outcome) {
                        if (!outcome.isDone()) {
                            std::fprintf(stderr, "sleep_release: share %s: %s\n", qPrintable(name),
                                         qPrintable(outcome.message));
                            QCoreApplication::exit(1);
                        }
                    });
            }
            if (mounted() == expected && sleep.holding()) {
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
        if (released < 0)
            released = timer.elapsed();
        // Every unmount has answered; a share leaves the list at the share tracker's next look.
        if (mounted() != 0) {
            if (timer.elapsed() - released > 5000) {
                for (const Drive& drive : disks.drives())
                    if (counted(drive) && drive.isMounted())
                        std::fprintf(stderr, "sleep_release: %s still mounted\n",
                                     qPrintable(drive.name));
                QCoreApplication::exit(1);
            }
            return;
        }
        std::printf("%lld\n", released);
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
