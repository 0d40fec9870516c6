#include "VirtualScheduler.h"
#include "hotkeys/HotKeyBackend.h"
#include "hotkeys/HotKeyManager.h"

#include <QMap>
#include <QSet>
#include <QTest>

namespace
{

// A desktop that accepts every shortcut but those it is told to refuse, and presses on demand.
class FakeBackend final : public HotKeyBackend
{
public:
    bool registerKey(quint32 id, const HotKeyCombo& combo) override
    {
        if (refused.contains(combo.keyCode))
            return false;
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
    QMap<quint32, quint32> registered; // id -> key code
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
