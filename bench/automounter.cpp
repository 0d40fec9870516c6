// Berthline's automounter on its own: the engine as the application builds it, against the real
// UDisks2, with the configuration in CONFIG_DIR, until SIGINT or SIGTERM. Prints a line "write" on
// standard output each time the configuration file is written.
//   automounter CONFIG_DIR
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "network/GioShareService.h"
#include "network/TcpProbe.h"
#include "platform/Alerts.h"
#include "platform/Notifier.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Nobody is there to answer: the non-destructive answer.
class NoAlerts final : public Alerts
{
public:
    int run(const QString&, const QString&, const QList<Button>& buttons) override
    {
        return int(buttons.size()) - 1;
    }
};

class SilentNotifier final : public Notifier
{
public:
    void notify(const QString&, const QString&) override {}
};

int signalPipe[2];
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: automounter CONFIG_DIR\n");
        return 2;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier quit(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    SystemScheduler scheduler;
    Background background(scheduler);
    UDisks2Service service;
    NoAlerts alerts;
    SilentNotifier notifier;
    SystemWorkspace workspace(background);
    Engine engine({scheduler, background, service, std::make_unique<GioShareService>(background),
                   TcpProbe::prober(scheduler), alerts, notifier, workspace,
                   QString::fromLocal8Bit(argv[1])});
    QObject::connect(&engine.store, &ConfigStore::configChanged, &app, [] {
        std::puts("write");
        std::fflush(stdout);
    });
    if (!engine.start()) {
        std::fprintf(stderr, "automounter: no system bus\n");
        return 1;
    }
    std::fprintf(stderr, "automounter: running\n");
    return app.exec();
}
