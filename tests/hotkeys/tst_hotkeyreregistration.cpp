/*
 * Checks the delay between a configuration change and the call that registers the shortcuts anew.
 * Steps publish configurations at given times on a virtual clock, and the callback notes the time
 * of each call, so the expected times are exact. A changed shortcut starts the 250 ms wait again,
 * while other edits neither start nor prolong it.
 */
#include "VirtualScheduler.h"
#include "hotkeys/HotKeyReregistration.h"

#include <QTest>
#include <functional>

namespace
{

using Edit = std::function<void(AppConfig&)>;

// At `atMs` since start, `edit` changes the configuration and the result is published.
struct Step {
    // Times must not decrease from step to step, since debounce() advances the clock by the
    // difference.
    int atMs;
    Edit edit;
};

const Edit unchanged = [](AppConfig&) {};
const Edit setMountAll = [](AppConfig& c) { c.mountAllHotKey = HotKeyCombo{46, 0x300, "⇧⌘M"}; };
const Edit clearMountAll = [](AppConfig& c) { c.mountAllHotKey.reset(); };
// Dereferences the shortcut, so a step with setMountAll has to come first.
const Edit changeModifiers = [](AppConfig& c) { c.mountAllHotKey->modifiers = 0x1100; };
// Needs a first project, which debounce() adds before it runs the steps.
const Edit setProjectKey = [](AppConfig& c) {
    c.projects[0].hotKey = HotKeyCombo{14, 0x100, "⌘E"};
};
const Edit renameProject = [](AppConfig& c) { c.projects[0].name += QStringLiteral("!"); };

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestHotKeyReregistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void debounce_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<int>>("calls"); // ms since start

        // The first step is the configuration current at start.
        QTest::newRow("current value passes through")
            << QList<Step>{{0, unchanged}} << QList<int>{250};
        // The waits begun at 1000 and 1100 are each replaced before they end; the last edit gives
        // 1200 + 250 = 1450.
        QTest::newRow("several edits within 250 ms, one call")
            << QList<Step>{{0, unchanged},
                           {1000, setMountAll},
                           {1100, changeModifiers},
                           {1200, setProjectKey}}
            << QList<int>{250, 1450};
        QTest::newRow("edit touching no shortcut")
            << QList<Step>{{0, unchanged}, {1000, renameProject}, {1100, unchanged}}
            << QList<int>{250};
        // The rename at 1200 falls inside the wait begun at 1000, yet the call still comes at 1250
        // and not at 1450.
        QTest::newRow("other edits do not delay the call")
            << QList<Step>{{0, unchanged}, {1000, setMountAll}, {1200, renameProject}}
            << QList<int>{250, 1250};
        // The second edit comes at the very moment the first wait ends. The call due at 1250 runs
        // first, and the edit then gets its own at 1500.
        QTest::newRow("edits further apart than 250 ms")
            << QList<Step>{{0, unchanged}, {1000, setMountAll}, {1250, changeModifiers}}
            << QList<int>{250, 1250, 1500};
        // The start-up wait is replaced as well: one call at 100 + 250 = 350, none at 250.
        QTest::newRow("edit during the start-up delay")
            << QList<Step>{{0, unchanged}, {100, setMountAll}} << QList<int>{350};
        // The shortcuts end as they began, but both edits count as changes, so a call still
        // follows at 1100 + 250 = 1350.
        QTest::newRow("edit undone within 250 ms")
            << QList<Step>{{0, unchanged}, {1000, setMountAll}, {1100, clearMountAll}}
            << QList<int>{250, 1350};
    }

    void debounce()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QList<int>, calls);
        VirtualScheduler scheduler;
        const QDateTime start = scheduler.now();
        QList<int> seen;
        HotKeyReregistration pipeline(scheduler,
                                      [&]() { seen.append(int(start.msecsTo(scheduler.now()))); });

        AppConfig config;
        config.projects.append(Project{});
        for (const Step& step : steps) {
            // atMs counts from the start while advance() takes a duration, so the time already
            // passed is taken off.
            scheduler.advance(
                std::chrono::milliseconds(step.atMs - start.msecsTo(scheduler.now())));
            // The edits add up in one configuration, so each step publishes the result of all
            // steps so far.
            step.edit(config);
            pipeline.configChanged(config);
        }
        // Far longer than the delay, so that a late or surplus call would show up in the list.
        scheduler.advance(std::chrono::seconds(5));
        QCOMPARE(seen, calls);
    }

    // Gone before the delay ends: nothing is called afterwards.
    void destroyedWhileWaiting()
    {
        // Outlives the pipeline in the inner block, so time can pass after the pipeline is gone.
        VirtualScheduler scheduler;
        int calls = 0;
        {
            HotKeyReregistration pipeline(scheduler, [&calls]() { ++calls; });
            pipeline.configChanged(AppConfig());
        }
        scheduler.advance(std::chrono::seconds(1));
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestHotKeyReregistration)
#include "tst_hotkeyreregistration.moc"
