// The engine as the application builds its shares (the kernel share service behind the same
// switch, over the real mount helper) run by an ordinary user inside the real-kernel bed: one
// share at URL in a project "Cut", turned on, then off when a line comes on standard input. The
// password window answers USER and PASSWORD (to be remembered), the keyring starts empty; there
// are no drives. Sleep
// comes from logind on the system bus (the test's stand-in), as in the application.
//   kernel_share_engine URL USER PASSWORD [desktop|studio]
// Prints "on LINK TARGET" once the Volumes folder's link is there; then reads commands, one a
// line: "gone" prints "gone" once the service lists nothing (after a sleep), "back" prints
// "back TARGET" once it lists the share again, "off" turns the project off and prints "off" once
// the link is gone and the service lists nothing, and ends. "failed TEXT" (with the engine's
// alerts and notices) ends it at any point.
// With "desktop" the share is set to GVfs, nothing is turned on, and "started" is printed once
// the engine is running and the system bus has handled everything it was sent; then it ends.
// With "studio" the share and the project come from a studio's settings that lock them, the
// share with the kernel mount option "nobrl" of the studio's own.
#include "FakeAlerts.h"
#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "app/Engine.h"
#include "config/ConfigCodec.h"
#include "network/KernelShareService.h"
#include "network/NetworkPasswords.h"
#include "network/PasswordPrompt.h"
#include "network/ShareServiceSwitch.h"
#include "network/TcpProbe.h"
#include "platform/LogindSleep.h"
#include "platform/SystemScheduler.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace
{

class Answers final : public PasswordPrompt
{
public:
    Credentials credentials;
    void askPassword(const NetworkShare&, const QString&, bool again, Reply reply) override
    {
        QTimer::singleShot(
            0, [this, again, reply] { reply(again ? std::nullopt : std::optional(credentials)); });
    }
};

// Starts empty and keeps what the password window was asked to remember, as the desktop's
// keyring does: a quiet mount after wake finds it there.
class MemoryKeyring final : public NetworkPasswords
{
public:
    void lookup(const NetworkPasswordKey& key, Found found) override
    {
        const auto saved = m_saved.find(key.server + u'/' + key.user);
        const std::optional<QString> password =
            saved == m_saved.end() ? std::nullopt : std::optional(*saved);
        QTimer::singleShot(0, [found, password] { found(password); });
    }
    void store(const NetworkPasswordKey& key, const QString& password, Stored done) override
    {
        m_saved.insert(key.server + u'/' + key.user, password);
        done(true);
    }

private:
    QHash<QString, QString> m_saved;
};

// Calls `check` every 100 ms until it holds (then `then`) or a minute has gone (then fails).
void whenTrue(std::function<bool()> check, std::function<void()> then,
              std::function<void(const char*)> fail, const char* what)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (check()) {
            timer->deleteLater();
            then();
        } else if (clock->elapsed() > 60'000) {
            timer->deleteLater();
            fail(what);
        }
    });
    timer->start();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc == 5 ? QByteArray(argv[4]) : QByteArray();
    if ((argc != 4 && argc != 5) || (argc == 5 && mode != "desktop" && mode != "studio"))
        return 2;
    const bool desktop = mode == "desktop";
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;

    // The share as the Network tab stores it (no way chosen: fast where the helper is), in a
    // project; the Volumes folder is the default one, ~/Volumes.
    NetworkShare share;
    share.name = QStringLiteral("Media");
    share.url = QString::fromUtf8(argv[1]);
    share.user = QString::fromUtf8(argv[2]);
    if (desktop)
        share.mountWay = ShareMountWay::desktop;
    Project project;
    project.name = QStringLiteral("Cut");
    project.driveIDs = {share.driveID()};
    QStringList studioFolders;
    if (mode == "studio") {
        share.mountOptions = {{QStringLiteral("nobrl"), true}};
        AppConfig studio;
        studio.shares = {share};
        studio.projects = {project};
        QJsonObject json = QJsonDocument::fromJson(ConfigCodec::encode(studio)).object();
        json.insert(QStringLiteral("locked"),
                    QJsonArray{QStringLiteral("shares"), QStringLiteral("projects")});
        QDir().mkpath(dir.filePath("studio"));
        QFile file(dir.filePath("studio/config.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0)
            return 2;
        file.close();
        studioFolders << dir.filePath("studio");
    }
    Answers prompt;
    prompt.credentials = {QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), true};
    auto kernel = std::make_unique<KernelShareService>(QDBusConnection::systemBus(),
                                                       std::make_unique<MemoryKeyring>());
    kernel->setPasswordPrompt(&prompt);
    KernelShareService* shares = kernel.get();
    SystemScheduler scheduler;
    Background background{scheduler};
    FakeDiskService disks;
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    LogindSleep sleep(QDBusConnection::systemBus());
    Engine engine(
        {scheduler,
         background,
         disks,
         std::make_unique<ShareServiceSwitch>(std::make_unique<ScriptedShares>(), std::move(kernel),
                                              KernelMountChoice::installed()),
         TcpProbe::prober(scheduler),
         alerts,
         notifier,
         workspace,
         dir.filePath("config"),
         nullptr,
         &VolumeSpace::read,
         {},
         &sleep,
         studioFolders,
         dir.filePath("state")});

    if (studioFolders.isEmpty()) {
        AppConfig config = engine.store.config();
        config.shares = {share};
        config.projects = {project};
        engine.store.setConfig(config);
    }
    const QString link = QDir(VolumesFolder::defaultFolder()).filePath(share.name);

    int status = 1;
    auto fail = [&](const char* what) {
        std::printf("failed %s\n", what);
        for (const FakeAlerts::Shown& shown : alerts.shown)
            std::printf("alert %s: %s\n", qPrintable(shown.title), qPrintable(shown.info));
        for (const auto& [title, body] : notifier.posted)
            std::printf("notice %s: %s\n", qPrintable(title), qPrintable(body));
        std::fflush(stdout);
        app.quit();
    };
    if (!engine.start()) {
        fail("the engine did not start");
        return 1;
    }
    sleep.start(); // as the application starts it, once the engine runs
    if (desktop) {
        // Whatever the start sent the system bus has been handled (and any service it names
        // started) once a later call on the same connection is answered.
        QTimer::singleShot(0, [&] {
            QDBusConnection::systemBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.DBus"));
            std::printf("started\n");
            status = 0;
            app.quit();
        });
        app.exec();
        return status;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        input.setEnabled(false);
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0)
            return;
        const QByteArray command = QByteArray(line).trimmed();
        auto answer = [&](const QByteArray& text) {
            std::printf("%s\n", text.constData());
            std::fflush(stdout);
            input.setEnabled(true);
        };
        if (command == "gone") {
            whenTrue([&] { return shares->volumes().isEmpty(); }, [=] { answer("gone"); }, fail,
                     "the share stayed mounted");
        } else if (command == "back") {
            whenTrue([&] { return shares->volumes().size() == 1; },
                     [=] {
                         answer("back " +
                                shares->volumes().constFirst().mountPoint.toLocalFile().toUtf8());
                     },
                     fail, "the share did not come back");
        } else {
            engine.projects.turnOff(project);
            whenTrue([&] { return !QFileInfo(link).isSymLink() && shares->volumes().isEmpty(); },
                     [&] {
                         std::printf("off\n");
                         status = 0;
                         app.quit();
                     },
                     fail, "the project did not go off");
        }
    });
    // The share is connected once the probe has found its server; then the project goes on.
    whenTrue([&] { return !engine.projects.connectedDrives(project).isEmpty(); },
             [&] {
                 engine.projects.turnOn(project);
                 whenTrue(
                     [&] { return QFileInfo(link).isSymLink() && shares->volumes().size() == 1; },
                     [&] {
                         std::printf("on %s %s\n", qPrintable(link),
                                     qPrintable(QFileInfo(link).symLinkTarget()));
                         std::fflush(stdout);
                         input.setEnabled(true);
                     },
                     fail, "the project did not come on");
             },
             fail, "the share was not connected");
    app.exec();
    return status;
}
