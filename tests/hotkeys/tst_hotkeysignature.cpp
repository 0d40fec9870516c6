/*
 * Checks which configuration edits change the shortcut signature. Each row of edits_data() applies
 * one edit to a copy of base(), and edits() compares the signature before and after. Shortcuts,
 * their display texts and the set of project ids count; names, drives, policy and project order do
 * not. The last test covers two projects that share an id.
 */
#include "hotkeys/HotKeySignature.h"

#include <QTest>
#include <functional>

using Edit = std::function<void(AppConfig&)>;
// Lets an edit be stored as a column of the test data.
Q_DECLARE_METATYPE(Edit)

namespace
{

const QUuid editID("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}");
const QUuid gradeID("{6ba7b811-9dad-11d1-80b4-00c04fd430c8}");

HotKeyCombo combo(quint32 keyCode, quint32 modifiers, const QString& display)
{
    return {keyCode, modifiers, display};
}

// Two projects, one with a shortcut, and two of the four global shortcuts.
AppConfig base()
{
    // Edits dereference or index what is set here: the first project's shortcut, the second
    // project, mount all and eject all. Removing one of these would break rows that rely on it.
    AppConfig config;
    Project edit;
    edit.id = editID;
    edit.name = QStringLiteral("Edit");
    edit.driveIDs = {QStringLiteral("A")};
    edit.hotKey = combo(14, 0x1100, QStringLiteral("⌃⌘E"));
    Project grade;
    grade.id = gradeID;
    grade.name = QStringLiteral("Grade");
    config.projects = {edit, grade};
    config.mountAllHotKey = combo(46, 0x300, QStringLiteral("⇧⌘M"));
    config.ejectAllHotKey = combo(14, 0x300, QStringLiteral("⇧⌘E"));
    return config;
}

} // namespace

class TestHotKeySignature : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void edits_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("changes");

        // Edits that leave every shortcut alone.
        QTest::newRow("nothing") << Edit([](AppConfig&) {}) << false;
        QTest::newRow("project renamed")
            << Edit([](AppConfig& c) { c.projects[0].name = QStringLiteral("Offline"); }) << false;
        QTest::newRow("project members")
            << Edit([](AppConfig& c) { c.projects[0].driveIDs << QStringLiteral("B"); }) << false;
        // Signature entries are found by project id, so the position of a project in the list does
        // not matter.
        QTest::newRow("projects reordered")
            << Edit([](AppConfig& c) { c.projects.swapItemsAt(0, 1); }) << false;
        QTest::newRow("drive policy") << Edit([](AppConfig& c) {
            c.knownDrives.append(KnownDrive{});
            c.defaultPolicy = MountPolicy::ask;
        }) << false;

        // Edits of a shortcut, or of the set of projects.
        QTest::newRow("project added")
            << Edit([](AppConfig& c) { c.projects.append(Project{}); }) << true;
        // The last project has no shortcut, but its id has an entry in the signature all the same,
        // so removing it counts as a change.
        QTest::newRow("project without shortcut removed")
            << Edit([](AppConfig& c) { c.projects.removeLast(); }) << true;
        QTest::newRow("project shortcut cleared")
            << Edit([](AppConfig& c) { c.projects[0].hotKey.reset(); }) << true;
        QTest::newRow("project shortcut set") << Edit([](AppConfig& c) {
            c.projects[1].hotKey = combo(5, 0x1100, QStringLiteral("⌃⌘G"));
        }) << true;
        QTest::newRow("project shortcut modifiers")
            << Edit([](AppConfig& c) { c.projects[0].hotKey->modifiers = 0x1900; }) << true;
        // Key code and modifiers stay the same here; the text alone makes the signatures differ.
        QTest::newRow("display text only")
            << Edit([](AppConfig& c) { c.mountAllHotKey->display = QStringLiteral("⌘⇧M"); })
            << true;
        QTest::newRow("mount all cleared")
            << Edit([](AppConfig& c) { c.mountAllHotKey.reset(); }) << true;
        QTest::newRow("unmount all set")
            << Edit([](AppConfig& c) { c.unmountAllHotKey = combo(32, 0x300, "⇧⌘U"); }) << true;
        QTest::newRow("eject all key code")
            << Edit([](AppConfig& c) { c.ejectAllHotKey->keyCode = 15; }) << true;
        QTest::newRow("show window set")
            << Edit([](AppConfig& c) { c.showWindowHotKey = combo(49, 0x800, "⌥Space"); }) << true;
        // The same combination is in use before and after. The signature must therefore tie it to
        // its action and not merely collect the combinations.
        QTest::newRow("shortcut moved to another action") << Edit([](AppConfig& c) {
            c.unmountAllHotKey = c.mountAllHotKey;
            c.mountAllHotKey.reset();
        }) << true;
        // Swapping the shortcuts leaves the ids and the combinations as they were and changes only
        // which belongs to which. Swapping whole projects, as above, keeps these pairs and is no
        // change.
        QTest::newRow("shortcut moved to another project")
            << Edit([](AppConfig& c) { std::swap(c.projects[0].hotKey, c.projects[1].hotKey); })
            << true;
    }

    void edits()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, changes);
        AppConfig edited = base();
        edit(edited);
        // Equal signatures are expected exactly when the row says that nothing changes.
        QCOMPARE(HotKeySignature(edited) == HotKeySignature(base()), !changes);
    }

    // Two projects with one id exist only in a file edited by hand; the signature still holds
    // one entry for that id and compares as usual.
    void duplicateProjectIDs()
    {
        AppConfig config = base();
        // Now the first project has a shortcut and the second, with the same id, has none.
        config.projects[1].id = editID;
        const HotKeySignature signature(config);
        QCOMPARE(signature.projects.size(), 1);
        // The first project in the list decides the entry; the second one's unset shortcut must
        // not replace it.
        QCOMPARE(signature.projects.value(editID), config.projects[0].hotKey);
        QVERIFY(signature == HotKeySignature(config));

        AppConfig changed = config;
        // Clears the shortcut that decides the entry. If the second project decided, both
        // signatures would hold an unset shortcut and compare equal.
        changed.projects[0].hotKey.reset();
        QVERIFY(!(HotKeySignature(changed) == signature));
    }
};

QTEST_GUILESS_MAIN(TestHotKeySignature)
#include "tst_hotkeysignature.moc"
