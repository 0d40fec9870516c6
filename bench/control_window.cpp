// The control window's costs: the time of its first show() (until drawn), the resident memory it
// adds to the running program, and the time of one re-evaluation with many drives (compute the
// content, draw the difference). Prints one "name value unit" line per figure.
//   control_window [DRIVES]   (default 50)
#include "app/Engine.h"
#include "control/ControlModel.h"
#include "disks/UDisks2Service.h"
#include "network/GioShareService.h"
#include "platform/Alerts.h"
#include "platform/Notifier.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"
#include "ui/control/ControlPanel.h"
#include "ui/control/ControlWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace
{
class NoAlerts final : public Alerts
{
public:
    int run(const QString&, const QString&, const QList<Button>& buttons) override
    {
        return int(buttons.size()) - 1;
    }
};

class NoNotifier final : public Notifier
{
public:
    void notify(const QString&, const QString&) override {}
};

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// `count` drives: a third in five projects (one member of each project missing), the rest on
// their own; every other one mounted, with free space known.
EngineSnapshot sources(int count, int round)
{
    EngineSnapshot s;
    for (int i = 0; i < count; ++i) {
        Drive drive;
        drive.id = QStringLiteral("0B9C5A3E-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'));
        drive.name = QStringLiteral("Drive %1").arg(i);
        drive.bsdName = QStringLiteral("sd%1").arg(i);
        drive.size = 2'000'000'000'000;
        // One drive changes state at every round: what a mount or unmount does.
        if ((i + (i == round % count ? 1 : 0)) % 2 == 0)
            drive.mountURL = QUrl::fromLocalFile(QStringLiteral("/media/u/") + drive.name);
        s.drives.append(drive);
    }
    for (int p = 0; p < 5; ++p) {
        Project project;
        project.id = QUuid(QStringLiteral("{5d0c4f9e-0000-4000-8000-00000000000%1}").arg(p));
        project.name = QStringLiteral("Project %1").arg(p);
        for (int i = p; i < count / 3; i += 5)
            project.driveIDs.append(s.drives[i].id);
        project.driveIDs.append(QStringLiteral("MISSING-%1").arg(p));
        s.config.projects.append(project);
    }
    s.space = [](const QUrl&) { return VolumeSpace::Space{700'000'000'000, 2'000'000'000'000}; };
    s.avid = [](const Drive&) { return AvidMedia::State::none(); };
    s.knownName = [](const QString& id) { return id; };
    return s;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;

    QTemporaryDir folder;
    SystemScheduler scheduler;
    Background background(scheduler);
    UDisks2Service disks;
    NoAlerts alerts;
    NoNotifier notifier;
    SystemWorkspace workspace(background);
    Engine engine({scheduler, background, disks, std::make_unique<GioShareService>(background),
                   [](const QString&, quint16, double, ShareManager::ProbeCompletion) {}, alerts,
                   notifier, workspace, folder.filePath(QStringLiteral("config"))});
    ControlWindowController controller(engine.state, scheduler, engine.commands, {},
                                       folder.filePath(QStringLiteral("state")));
    QApplication::processEvents();
    const double before = residentMB();

    QElapsedTimer timer;
    timer.start();
    controller.show();
    // Drawn: the window's first paint has run once the posted events are handled.
    controller.window()->repaint();
    QApplication::processEvents();
    const double firstShow = double(timer.nsecsElapsed()) / 1e6;
    const double added = residentMB() - before;

    ControlPanel* panel = controller.window();
    panel->setModel(ControlModel::of(sources(count, 0)));
    panel->repaint();
    QApplication::processEvents();
    const double addedWithDrives = residentMB() - before;
    QList<double> changed;
    QList<double> unchanged;
    for (int round = 1; round <= 41; ++round) {
        timer.restart();
        panel->setModel(ControlModel::of(sources(count, round)));
        panel->repaint();
        changed.append(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        panel->setModel(ControlModel::of(sources(count, round)));
        unchanged.append(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("first_show %.1f ms\n", firstShow);
    std::printf("window_resident %.1f MB\n", added);
    std::printf("window_resident_%d_drives %.1f MB\n", count, addedWithDrives);
    std::printf("reevaluate_%d_drives_one_changed %.2f ms\n", count, median(changed));
    std::printf("reevaluate_%d_drives_unchanged %.2f ms\n", count, median(unchanged));
    return 0;
}
