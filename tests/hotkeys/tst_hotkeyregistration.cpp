/*
 * Checks how a configuration turns into a list of shortcut registrations, and how that list turns
 * into key bindings with an action each. The helpers build combos and projects in memory; the
 * tests pass them through fromConfig, compare the result by value, then run the actions that
 * bindings makes from it. No key is registered with a desktop, so a main without a GUI is enough.
 */
#include "hotkeys/HotKeyRegistration.h"

#include <QTest>

namespace
{

using Verb = DriveCommand::Verb;

const QUuid editID("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}");
const QUuid gradeID("{6ba7b811-9dad-11d1-80b4-00c04fd430c8}");
const QUuid soundID("{6ba7b812-9dad-11d1-80b4-00c04fd430c8}");

// The number goes into both the key code and the label, so combos made from different numbers
// never compare equal: combo(4) is key code 4, modifiers 0x300, label ⇧⌘4.
HotKeyCombo combo(quint32 keyCode)
{
    return {keyCode, 0x300, QStringLiteral("⇧⌘%1").arg(keyCode)};
}

Project project(const QUuid& id, std::optional<HotKeyCombo> hotKey)
{
    Project result;
    result.id = id;
    result.hotKey = hotKey;
    return result;
}

} // namespace

class TestHotKeyRegistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noShortcutsRegistersNothing()
    {
        AppConfig config;
        config.projects = {project(editID, std::nullopt)};
        QVERIFY(HotKeyRegistration::fromConfig(config).isEmpty());
    }

    // Global shortcuts first in their fixed order, then the projects in the configuration's
    // order; unset ones are left out and do not shift the order.
    void orderAndGaps()
    {
        AppConfig config;
        // The numbers run against the expected order: the window shortcut has 1 but comes third,
        // so a list sorted by key code would fail.
        config.showWindowHotKey = combo(1);
        config.unmountAllHotKey = combo(2);
        config.mountAllHotKey = combo(3);
        config.projects = {project(gradeID, combo(4)), project(editID, std::nullopt),
                           project(soundID, combo(5))};

        const QList<HotKeyRegistration> expected = {
            {combo(3), DriveCommand::of(Verb::mountAll)},
            {combo(2), DriveCommand::of(Verb::unmountAll)},
            {combo(1), DriveCommand::of(Verb::toggleWindow)},
            {combo(4), DriveCommand::project(Verb::toggleProject, gradeID)},
            {combo(5), DriveCommand::project(Verb::toggleProject, soundID)},
        };
        QCOMPARE(HotKeyRegistration::fromConfig(config), expected);

        // Index 2 held the window toggle until now; a fourth global shortcut has to slot in right
        // after unmount all, ahead of it.
        config.ejectAllHotKey = combo(6);
        QCOMPARE(HotKeyRegistration::fromConfig(config).at(2),
                 (HotKeyRegistration{combo(6), DriveCommand::of(Verb::ejectAll)}));
    }

    // Each binding hands its own command to the application at the press.
    void bindingsCarryTheirCommands()
    {
        AppConfig config;
        config.ejectAllHotKey = combo(1);
        config.projects = {project(editID, combo(2)), project(gradeID, combo(3))};
        const QList<HotKeyRegistration> registrations = HotKeyRegistration::fromConfig(config);

        // The callback holds this list by reference, so it has to outlive every call of an action.
        QList<DriveCommand> ran;
        const QList<HotKeyManager::Binding> bindings = HotKeyRegistration::bindings(
            registrations, [&ran](const DriveCommand& command) { ran.append(command); });
        QCOMPARE(bindings.size(), 3);
        // Runs the actions from last to first, so the order in ran shows which command each action
        // carries: project 3, project 2, then eject all. Actions that shared one command would
        // repeat it here.
        for (qsizetype i = bindings.size() - 1; i >= 0; --i) {
            QCOMPARE(bindings[i].combo, registrations[i].combo);
            bindings[i].action();
        }
        const QList<DriveCommand> expected = {DriveCommand::project(Verb::toggleProject, gradeID),
                                              DriveCommand::project(Verb::toggleProject, editID),
                                              DriveCommand::of(Verb::ejectAll)};
        QCOMPARE(ran, expected);
    }
};

QTEST_GUILESS_MAIN(TestHotKeyRegistration)
#include "tst_hotkeyregistration.moc"
