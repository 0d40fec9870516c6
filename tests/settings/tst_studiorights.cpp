/*
 * Checks what a user may do with a share or project, depending on whether the studio supplied it
 * and whether its list is locked. Each row is tried on both lists with a freshly built
 * ConfigOrigin, through the StudioRights function that belongs to the list.
 */
#include "settings/StudioRights.h"

#include <QTest>

Q_DECLARE_METATYPE(StudioRights::Entry)

namespace
{
// This id is put into the studio's set in each pass, while the other one is not and therefore
// counts as the user's own.
const QUuid studio = QUuid::fromString(QStringLiteral("5A000000-0000-4000-8000-000000000001"));
const QUuid own = QUuid::fromString(QStringLiteral("5A000000-0000-4000-8000-000000000002"));
} // namespace

class TestStudioRights : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entries_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("fromStudio");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<QString>("note"); // a part of it; empty: none

        QTest::newRow("the user's own") << false << false << true << true << QString();
        // Without a lock the two origins differ only in removal: a studio entry can be edited but
        // not removed.
        QTest::newRow("the studio's, unlocked")
            << false << true << true << false << "cannot be removed here";
        QTest::newRow("the studio's, locked")
            << true << true << false << false << "Set by your administrator";
    }

    void entries()
    {
        QFETCH(bool, locked);
        QFETCH(bool, fromStudio);
        QFETCH(bool, editable);
        QFETCH(bool, removable);
        QFETCH(QString, note);
        for (const QString list : {"shares", "projects"}) {
            ConfigOrigin origin;
            if (locked)
                origin.lockedKeys.insert(list);
            // The other list's lock and entries change nothing.
            origin.lockedKeys.insert(list == u"shares" ? "projects" : "shares");
            const QUuid id = fromStudio ? studio : own;
            (list == u"shares" ? origin.studioShares : origin.studioProjects).insert(studio);
            const StudioRights::Entry entry = list == u"shares" ? StudioRights::share(origin, id)
                                                                : StudioRights::project(origin, id);
            QCOMPARE(entry.editable, editable);
            QCOMPARE(entry.removable, removable);
            // First checks that a note exists exactly when one is expected; only then is its text
            // searched.
            QCOMPARE(entry.note.has_value(), !note.isEmpty());
            if (entry.note)
                QVERIFY2(entry.note->contains(note), qPrintable(*entry.note));
            // Adding depends on the list's lock alone, not on where the entry came from.
            QCOMPARE(StudioRights::canAdd(origin, list), !locked);
        }
    }
};

QTEST_GUILESS_MAIN(TestStudioRights)
#include "tst_studiorights.moc"
