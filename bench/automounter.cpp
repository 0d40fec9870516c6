// Berthline's automounter on its own: disk tracking in application form against the real UDisks2,
// with the configuration in CONFIG_DIR, until SIGINT or SIGTERM. Prints a line "write" on standard
// output each time the configuration file is written.
//   automounter CONFIG_DIR
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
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
    ConfigStore store(QString::fromLocal8Bit(argv[1]), scheduler);
    QObject::connect(&store, &ConfigStore::configChanged, &app, [] {
        std::puts("write");
        std::fflush(stdout);
    });
    UDisks2Service service;
    DiskManager disks(service, scheduler);
    if (!disks.start(store)) {
        std::fprintf(stderr, "automounter: no system bus\n");
        return 1;
    }
    std::fprintf(stderr, "automounter: running\n");
    return app.exec();
}
