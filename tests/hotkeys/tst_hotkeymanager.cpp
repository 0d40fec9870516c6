#include "VirtualScheduler.h"
#include "hotkeys/HotKeyBackend.h"
#include "hotkeys/HotKeyManager.h"

#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace
{

// A desktop that accepts every shortcut but those it is told to refuse or that other programs
// hold, and presses on demand.
class FakeBackend final : public HotKeyBackend
{
public:
    bool registerKey(quint32 id, const HotKeyCombo& combo) override
    {
        ++asked;
        if (refused.contains(combo.keyCode))
            return false;
        if (held.contains(combo.keyCode)) {
            Q_EMIT taken(id);
            return false;
        }
        registered.insert(id, combo.keyCode);
        return true;
    }
    void unregisterAll() override { registered.clear(); }

    // A press reaches the manager only for a registered id, as on a real desktop.
    void press(quint32 id)
    {
        if (registered.contains(id))
            Q_EMIT pressed(id);
    }

    QSet<quint32> refused;             // key codes
    QSet<quint32> held;                // key codes other programs hold
    QMap<quint32, quint32> registered; // id -> key code
    int asked = 0;                     // registerKey() calls
};

HotKeyCombo combo(quint32 keyCode)
{
    return {keyCode, 0x300, QString()};
}

} // namespace

class TestHotKeyManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        scheduler = std::make_unique<VirtualScheduler>();
        backend = std::make_unique<FakeBackend>();
        manager = std::make_unique<HotKeyManager>(backend.get(), *scheduler);
        ran.clear();
    }
    void cleanup()
    {
        manager.reset();
        backend.reset();
        scheduler.reset();
    }

    // Ids count from 1 by position; a refused shortcut keeps its id unused and the others work.
    void refusedShortcutIsSkipped()
    {
        backend->refused = {20};
        manager->set({binding(10, "first"), binding(20, "refused"), binding(30, "third")});
        QCOMPARE(backend->registered, (QMap<quint32, quint32>{{1, 10}, {3, 30}}));

        backend->press(3);
        backend->press(1);
        scheduler->runPending();
        QCOMPARE(ran, (QStringList{"third", "first"}));
    }

    // The action runs from the main queue, after the desktop's event has been handled.
    void actionIsDeferred()
    {
        manager->set({binding(10, "mount all")});
        backend->press(1);
        QVERIFY(ran.isEmpty());
        scheduler->runPending();
        QCOMPARE(ran, QStringList{"mount all"});
    }

    // A press is looked up when its task runs: bindings replaced in between decide.
    void replacedBindingsDecide_data()
    {
        QTest::addColumn<QStringList>("replacement");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new action at the id") << QStringList{"new"} << QStringList{"new"};
        QTest::newRow("id gone") << QStringList{} << QStringList{};
    }
    void replacedBindingsDecide()
    {
        QFETCH(QStringList, replacement);
        QFETCH(QStringList, expected);
        manager->set({binding(10, "old")});
        backend->press(1);
        QList<HotKeyManager::Binding> bindings;
        for (const QString& name : replacement)
            bindings.append(binding(40, name));
        manager->set(bindings);
        scheduler->runPending();
        QCOMPARE(ran, expected);
    }

    // Every apply starts from scratch: only the current bindings stay registered.
    void applyReplacesRegistrations()
    {
        manager->set({binding(10, "a"), binding(20, "b")});
        manager->set({binding(30, "c")});
        QCOMPARE(backend->registered, (QMap<quint32, quint32>{{1, 30}}));
    }

    // While recording, nothing is registered and no press runs, not even one that arrived just
    // before; afterwards every shortcut works again.
    void pausedWhileRecording()
    {
        manager->set({binding(10, "a"), binding(20, "b")});
        backend->press(2);
        manager->setPaused(true);
        manager->apply();
        QVERIFY(backend->registered.isEmpty());
        scheduler->runPending();
        QVERIFY(ran.isEmpty());

        manager->setPaused(false);
        manager->apply();
        backend->press(1);
        backend->press(2);
        scheduler->runPending();
        QCOMPARE(ran, (QStringList{"a", "b"}));
    }

    // Pause set without apply() yet: presses are ignored all the same.
    void pausedIgnoresPressesBeforeApply()
    {
        manager->set({binding(10, "a")});
        manager->setPaused(true);
        backend->press(1);
        scheduler->runPending();
        QVERIFY(ran.isEmpty());
    }

    // An action may rebuild the shortcuts (a configuration change it makes); that must not
    // destroy the action while it runs.
    void actionThatReregisters()
    {
        int runs = 0;
        manager->set({{combo(10), [this, &runs]() {
                           ++runs;
                           manager->set({binding(20, "next")});
                           ran.append(QStringLiteral("after set, still in the first action"));
                       }}});
        backend->press(1);
        scheduler->runPending();
        QCOMPARE(runs, 1);
        backend->press(1);
        scheduler->runPending();
        QCOMPARE(ran, (QStringList{"after set, still in the first action", "next"}));
    }

    // Without a back end (no global shortcuts on this desktop) the manager keeps working.
    void noBackend()
    {
        HotKeyManager alone(nullptr, *scheduler);
        alone.set({binding(10, "a")});
        alone.apply();
        QCOMPARE(scheduler->pendingCount(), 0);
    }

    // The same shortcuts again are not asked of the desktop again, but run their new actions;
    // any change of them, or a set while paused, goes through registration.
    void sameShortcutsAgainKeepTheRegistrations()
    {
        manager->set({binding(10, "old a"), binding(20, "old b")});
        QCOMPARE(backend->asked, 2);
        manager->set({binding(10, "a"), binding(20, "b")});
        QCOMPARE(backend->asked, 2);
        backend->press(2);
        backend->press(1);
        scheduler->runPending();
        QCOMPARE(ran, (QStringList{"b", "a"}));

        manager->set({binding(20, "b"), binding(10, "a")});
        QCOMPARE(backend->asked, 4);
        QCOMPARE(backend->registered, (QMap<quint32, quint32>{{1, 20}, {2, 10}}));

        manager->setPaused(true);
        manager->apply();
        manager->set({binding(20, "b"), binding(10, "a")});
        manager->setPaused(false);
        manager->set({binding(20, "b"), binding(10, "a")});
        QCOMPARE(backend->asked, 6);
        QCOMPARE(backend->registered.size(), 2);
    }

    // Only what another program holds counts as taken (a key the keyboard lacks does not), as
    // found by the last registering apply; a change is told once per apply.
    void takenCombinations()
    {
        QSignalSpy changed(manager.get(), &HotKeyManager::statusChanged);
        backend->held = {20, 40};
        backend->refused = {30};
        manager->set({binding(10, "a"), binding(20, "b"), binding(30, "c"), binding(40, "d")});
        QCOMPARE(manager->taken(), (QList<HotKeyCombo>{combo(20), combo(40)}));
        QCOMPARE(changed.size(), 1);

        // The same outcome again is no change.
        manager->apply();
        QCOMPARE(changed.size(), 1);

        // Paused, nothing is tried: the last outcome stands even though the keys came free.
        backend->held = {};
        manager->setPaused(true);
        manager->apply();
        QCOMPARE(manager->taken(), (QList<HotKeyCombo>{combo(20), combo(40)}));
        QCOMPARE(changed.size(), 1);

        manager->setPaused(false);
        manager->apply();
        QCOMPARE(manager->taken(), QList<HotKeyCombo>{});
        QCOMPARE(changed.size(), 2);
        QCOMPARE(backend->registered.keys(), (QList<quint32>{1, 2, 4}));
    }

    // The reason comes from the application (no back end) or the back end (learnt later).
    void unavailability_data()
    {
        QTest::addColumn<bool>("fromBackend");
        QTest::newRow("set by the application") << false;
        QTest::newRow("told by the back end") << true;
    }
    void unavailability()
    {
        QFETCH(bool, fromBackend);
        QSignalSpy changed(manager.get(), &HotKeyManager::statusChanged);
        QCOMPARE(manager->unavailable(), QString());
        const QString reason = QStringLiteral("the desktop portal offers no GlobalShortcuts "
                                              "interface");
        for (int i = 0; i < 2; ++i) {
            if (fromBackend)
                Q_EMIT backend->unavailable(reason);
            else
                manager->setUnavailable(reason);
        }
        QCOMPARE(manager->unavailable(), reason);
        QCOMPARE(changed.size(), 1);
    }

private:
    HotKeyManager::Binding binding(quint32 keyCode, const QString& name)
    {
        return {combo(keyCode), [this, name]() { ran.append(name); }};
    }

    std::unique_ptr<VirtualScheduler> scheduler;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<HotKeyManager> manager;
    QStringList ran;
};

QTEST_GUILESS_MAIN(TestHotKeyManager)
#include "tst_hotkeymanager.moc"
