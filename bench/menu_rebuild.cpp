// The status menu's model built from 200 drives (half of them mounted, a few with Avid media,
// every one with free-space figures) and 20 projects of 10 drives each, in both layouts: the
// median time of one build over many, measuring texts with the desktop font as the menu does.
//
// Usage: menu_rebuild [RUNS]      (default 200)
#include "menu/StatusMenuModel.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

namespace
{

EngineSnapshot state(MenuLayout layout)
{
    EngineSnapshot s;
    s.config.menuLayout = layout;
    for (int i = 0; i < 200; ++i) {
        Drive d;
        d.id = QStringLiteral("0B9C5A3E-%1-4A2B-9C3D-AAAAAAAAAAAA").arg(i, 4, 10, QLatin1Char('0'));
        d.bsdName = QStringLiteral("sd%1%2").arg(QChar(u'a' + i / 26 % 26)).arg(i % 9 + 1);
        d.physicalDisk = d.bsdName.chopped(1);
        d.name = QStringLiteral("Media %1").arg(i % 150); // some names twice
        d.size = 2'000'000'000'000;
        if (i % 2)
            d.mountURL = QUrl::fromLocalFile(QStringLiteral("/media/u/") + d.id);
        s.drives.append(d);
    }
    for (int p = 0; p < 20; ++p) {
        Project project;
        project.name = QStringLiteral("Project %1").arg(p);
        for (int i = 0; i < 10; ++i)
            project.driveIDs.append(s.drives[p * 10 + i].id);
        s.config.projects.append(project);
    }
    s.avid = [](const Drive& d) -> std::optional<AvidMedia::State> {
        return d.id.endsWith(u'A') && d.isMounted() ? std::optional(AvidMedia::State::active())
                                                    : std::nullopt;
    };
    s.space = [](const QUrl&) {
        return std::optional(VolumeSpace::Space{500'000'000'000, 2'000'000'000'000});
    };
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the measure
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    const QFont font = QGuiApplication::font();
    const QFontMetricsF metrics(font);
    const RowWidth::Measure measure = [&metrics](RowWidth::Font, const QString& text) {
        return metrics.horizontalAdvance(text);
    };
    for (const MenuLayout layout : {MenuLayout::flat, MenuLayout::grouped}) {
        const EngineSnapshot s = state(layout);
        std::vector<double> times;
        qsizetype items = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            items = StatusMenuModel::build(s, measure).items.size();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-8s 200 drives, 20 projects: %lld entries, median %.3f ms, max %.3f ms "
                    "(%d builds)\n",
                    layout == MenuLayout::flat ? "flat" : "grouped", static_cast<long long>(items),
                    times[times.size() / 2], times.back(), runs);
    }
    return 0;
}
