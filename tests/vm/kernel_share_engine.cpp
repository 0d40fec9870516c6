// The engine as the application builds its shares (the kernel share service behind the same
// switch, over the real mount helper) run by an ordinary user inside the real-kernel bed: one
// share at URL in a project "Cut", turned on, then off when a line comes on standard input. The
// password window answers USER and PASSWORD, the keyring is empty; there are no drives.
//   kernel_share_engine URL USER PASSWORD
// Prints "on LINK TARGET" once the Volumes folder's link is there, "off" once the link is gone
// and the service lists nothing, or "failed TEXT" (with the engine's alerts and notices).
#include "FakeAlerts.h"
#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "app/Engine.h"
#include "network/KernelShareService.h"
#include "network/NetworkPasswords.h"
#include "network/PasswordPrompt.h"
#include "network/ShareServiceSwitch.h"
#include "network/TcpProbe.h"
#include "platform/SystemScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

class EmptyKeyring final : public NetworkPasswords
{
public:
    void lookup(const NetworkPasswordKey&, Found found) override
    {
        QTimer::singleShot(0, [found] { found(std::nullopt); });
    }
    void store(const NetworkPasswordKey&, const QString&, Stored done) override { done(false); }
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
    if (argc != 4)
        return 2;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    Answers prompt;
    prompt.credentials = {QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), false};
    auto kernel = std::make_unique<KernelShareService>(QDBusConnection::systemBus(),
                                                       std::make_unique<EmptyKeyring>());
    kernel->setPasswordPrompt(&prompt);
    KernelShareService* shares = kernel.get();
    SystemScheduler scheduler;
    Background background{scheduler};
    FakeDiskService disks;
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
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
         nullptr,
         {},
         dir.filePath("state")});

    // The share as the Network tab stores it (no way chosen: fast where the helper is), in a
    // project; the Volumes folder is the default one, ~/Volumes.
    NetworkShare share;
    share.name = QStringLiteral("Media");
    share.url = QString::fromUtf8(argv[1]);
    share.user = prompt.credentials.user;
    Project project;
    project.name = QStringLiteral("Cut");
    project.driveIDs = {share.driveID()};
    AppConfig config = engine.store.config();
    config.shares = {share};
    config.projects = {project};
    engine.store.setConfig(config);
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
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        input.setEnabled(false);
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) < 0)
            return;
        engine.projects.turnOff(project);
        whenTrue([&] { return !QFileInfo(link).isSymLink() && shares->volumes().isEmpty(); },
                 [&] {
                     std::printf("off\n");
                     status = 0;
                     app.quit();
                 },
                 fail, "the project did not go off");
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
