// Times DriveActions::unmountBatch over the mounted volumes whose names start with a prefix, on
// the real UDisks2: from the call to the batch's completion. Prints the milliseconds on stdout.
//   unmount_batch PREFIX COUNT
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "network/GioShareService.h"
#include "network/TcpProbe.h"
#include "platform/Alerts.h"
#include "platform/Notifier.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace
{
// A benchmark has nobody to answer: any alert means the batch failed.
class FailingAlerts final : public Alerts
{
public:
    int run(const QString& title, const QString& info, const QList<Button>& buttons) override
    {
        // exit() only asks the event loop to end, so this call still has to hand its caller an
        // answer. That answer is the index of the last button: 2 for three buttons, -1 for an
        // empty list.
        std::fprintf(stderr, "unmount_batch: alert: %s\n%s\n", qPrintable(title), qPrintable(info));
        QCoreApplication::exit(1);
        return int(buttons.size()) - 1;
    }
};

class SilentNotifier final : public Notifier
{
public:
    void notify(const QString&, const QString&) override {}
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: unmount_batch PREFIX COUNT\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();

    // A fresh folder for each run keeps the engine off the user's own configuration. It is
    // declared before the engine, so it is removed only after the engine is destroyed.
    QTemporaryDir config;
    SystemScheduler scheduler;
    Background background(scheduler);
    UDisks2Service service;
    FailingAlerts alerts;
    SilentNotifier notifier;
    SystemWorkspace workspace(background);
    Engine engine({scheduler, background, service, std::make_unique<GioShareService>(background),
                   TcpProbe::prober(scheduler), alerts, notifier, workspace, config.path()});
    DiskManager& disks = engine.disks;
    DriveActions& actions = engine.actions;

    // Both handlers are connected before startListOnly() below, so that a signal emitted during
    // that call is not missed.
    QObject::connect(&service, &DiskService::unavailable, &app, [](const QString& reason) {
        std::fprintf(stderr, "unmount_batch: UDisks2: %s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    QElapsedTimer timer;
    QObject::connect(&service, &DiskService::enumerated, &app, [&] {
        // The drive list is brought up to date first, since the selection below reads it.
        disks.refreshWithoutSaving();
        QList<Drive> mounted;
        for (const Drive& drive : disks.drives())
            if (drive.name.startsWith(prefix) && drive.isMounted())
                mounted.append(drive);
        // A batch of another size would give a time that cannot be compared: with COUNT 8 and
        // seven matches mounted, the run ends with status 1 and unmounts nothing.
        if (mounted.size() != count) {
            std::fprintf(stderr, "unmount_batch: %lld mounted volumes named %s*, expected %d\n",
                         qlonglong(mounted.size()), qPrintable(prefix), count);
            QCoreApplication::exit(1);
            return;
        }
        // Started only now, so that enumeration, refresh and selection stay out of the figure.
        timer.start();
        // The completion may run after this handler has returned, so it uses only a copy of
        // `count` and main's own timer, which lives until the event loop ends.
        actions.unmountBatch(mounted, [&, count](const QList<Drive>& done) {
            const qint64 ms = timer.elapsed();
            if (done.size() != count) {
                std::fprintf(stderr, "unmount_batch: %lld of %d unmounted\n",
                             qlonglong(done.size()), count);
                QCoreApplication::exit(1);
                return;
            }
            std::printf("%lld\n", ms);
            QCoreApplication::exit(0);
        });
    });
    if (!disks.startListOnly()) {
        std::fprintf(stderr, "unmount_batch: no system bus\n");
        return 1;
    }
    // Two minutes bound the whole wait, enumeration included; status 3 tells a timeout from a
    // failure (1) and wrong usage (2).
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
