/*
 * Checks how a drive's label becomes a link name, in two steps: sanitised makes one label fit for
 * a path, and assign gives out names that differ, from the earlier assignments, the drives wanted
 * now, the known ids and the names already in the folder. Each rule is a row in a _data slot,
 * which QTest runs through the slot of the same name without the suffix. No drive or folder is
 * needed, as the inputs are plain values and a predicate.
 */
#include "volumes/StableNames.h"

#include <QSet>
#include <QTest>

using StableNames::Assignment;
using StableNames::Wanted;

// Lets QTest columns hold these lists. The macro has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(QList<Assignment>)
Q_DECLARE_METATYPE(QList<Wanted>)

namespace
{
// The base is the label asked for and the name is the one given, so they differ once a number is
// added: B asks for "Rushes" and holds "Rushes 2".
Assignment named(const QString& id, const QString& base, const QString& name)
{
    return {id, base, name};
}
} // namespace

// The names of the Volumes folder's links: made safe for a path, and given so that drives with
// the same name keep theirs across plug-ins.
class TestStableNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sanitised_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Rushes"
                               << "Rushes";
        QTest::newRow("inner spaces kept") << "Day 1 Rushes"
                                           << "Day 1 Rushes";
        QTest::newRow("slash") << "A/B Cam"
                               << "A-B Cam";
        // Slashes turn into dashes, giving "..-..-etc", and the leading dots go, which leaves
        // "-..-etc". Dots further in are harmless without a slash and stay.
        QTest::newRow("path climbing") << "../../etc"
                                       << "-..-etc";
        QTest::newRow("leading dots") << "...hidden"
                                      << "hidden";
        // Nothing is left once the leading dots are gone, so the fallback name is used.
        QTest::newRow("dot") << "."
                             << "Drive";
        QTest::newRow("dot dot") << ".."
                                 << "Drive";
        // Spaces and dots at the front both have to go. Dropping dots first and spaces afterwards
        // would leave the hidden name ".x".
        QTest::newRow("leading space then dot") << "  .x"
                                                << "x";
        QTest::newRow("trailing space") << "Rushes  "
                                        << "Rushes";
        // Control characters are removed, not replaced by a space, so the word closes up again.
        QTest::newRow("tab and line feed") << "Ru\tsh\nes"
                                           << "Rushes";
        // Only the escape character itself is dropped; the rest of the sequence is printable and
        // stays as text.
        QTest::newRow("escape sequence") << "\x1b[31mRed"
                                         << "[31mRed";
        QTest::newRow("delete and C1") << QString::fromUtf8("A\x7f\xc2\x85Z") << "AZ";
        // U+2028 is a separator and not a control character in Unicode, so a test for controls
        // alone would let it through.
        QTest::newRow("line separator") << QString::fromUtf8("A\u2028B") << "AB";
        QTest::newRow("only controls") << "\t\n"
                                       << "Drive";
        QTest::newRow("empty") << ""
                               << "Drive";
        QTest::newRow("non-ASCII kept")
            << QString::fromUtf8("Mémoire 日本") << QString::fromUtf8("Mémoire 日本");
    }

    void sanitised()
    {
        QFETCH(QString, name);
        QTEST(StableNames::sanitised(name), "expected");
    }

    void longNamesAreCutOnACharacterBoundary()
    {
        // 200 four-byte characters: 800 bytes, each a surrogate pair in UTF-16.
        QString name;
        for (int i = 0; i < 200; ++i)
            name += QString::fromUtf8("\xF0\x9F\x8E\xAC");
        const QString cut = StableNames::sanitised(name);
        QVERIFY(cut.toUtf8().size() <= StableNames::maxBytes);
        // 60 whole characters of four bytes each, or 120 UTF-16 units.
        QCOMPARE(cut.toUtf8().size(), 240);
        // A high surrogate at the end would mean that the cut had split a pair.
        QVERIFY(!cut.back().isHighSurrogate());
        // A lone surrogate does not survive the trip through UTF-8, so equality shows that no pair
        // was broken.
        QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);
        // Room is left for the number of a second drive.
        QVERIFY(StableNames::candidate(cut, 99999).toUtf8().size() <= 255);
    }

    void assign_data()
    {
        QTest::addColumn<QList<Assignment>>("before");
        QTest::addColumn<QList<Wanted>>("wanted");
        // Ids whose earlier names stay reserved, whether or not the drive is wanted now.
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("taken"); // foreign entries in the folder
        QTest::addColumn<QList<Assignment>>("expected");

        const QStringList none;
        const QList<Assignment> empty;
        QTest::newRow("first drive gets the plain name")
            << empty << QList<Wanted>{{"A", "Rushes"}} << QStringList{"A"} << none
            << QList<Assignment>{named("A", "Rushes", "Rushes")};
        // Numbering starts at 2, and the earlier drive in the wanted list gets the plain name.
        QTest::newRow("two of a name in the order given")
            << empty << QList<Wanted>{{"A", "Rushes"}, {"B", "Rushes"}} << QStringList{"A", "B"}
            << none
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Rushes", "Rushes 2")};
        // The result follows the order of the earlier assignments, not that of the wanted list.
        QTest::newRow("names kept when they come back in reverse order")
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Rushes", "Rushes 2")}
            << QList<Wanted>{{"B", "Rushes"}, {"A", "Rushes"}} << QStringList{"A", "B"} << none
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Rushes", "Rushes 2")};
        // A is not wanted but is still known, so "Rushes" stays reserved and B has to take "Rushes
        // 2".
        QTest::newRow("an absent drive keeps its name")
            << QList<Assignment>{named("A", "Rushes", "Rushes")} << QList<Wanted>{{"B", "Rushes"}}
            << QStringList{"A", "B"} << none
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Rushes", "Rushes 2")};
        // A is missing from the known ids, so its assignment is dropped from the result as well.
        QTest::newRow("a forgotten drive's name is free again")
            << QList<Assignment>{named("A", "Rushes", "Rushes")} << QList<Wanted>{{"B", "Rushes"}}
            << QStringList{"B"} << none << QList<Assignment>{named("B", "Rushes", "Rushes")};
        QTest::newRow("a foreign folder takes the name")
            << empty << QList<Wanted>{{"A", "Rushes"}} << QStringList{"A"} << QStringList{"Rushes"}
            << QList<Assignment>{named("A", "Rushes", "Rushes 2")};
        // "Rushes" and "Rushes 2" are both taken, so A ends on "Rushes 3". It keeps its first
        // place in the list, and B is untouched.
        QTest::newRow("a foreign entry on a kept name moves the drive, in place")
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Audio", "Audio")}
            << QList<Wanted>{{"A", "Rushes"}, {"B", "Audio"}} << QStringList{"A", "B"}
            << QStringList{"Rushes", "Rushes 2"}
            << QList<Assignment>{named("A", "Rushes", "Rushes 3"), named("B", "Audio", "Audio")};
        // The stored base "Rushes" no longer matches the wanted "Day 2", so the old name is given
        // up. The 2 here belongs to the label and is no added number.
        QTest::newRow("renamed drive gets a name of its new name")
            << QList<Assignment>{named("A", "Rushes", "Rushes")} << QList<Wanted>{{"A", "Day 2"}}
            << QStringList{"A"} << none << QList<Assignment>{named("A", "Day 2", "Day 2")};
        // C's whole label is its base. B already holds "Rushes 2" as a name, so C's number goes
        // after the full label: "Rushes 2 2".
        QTest::newRow("a literal numbered label does not clash")
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Rushes", "Rushes 2")}
            << QList<Wanted>{{"C", "Rushes 2"}} << QStringList{"A", "B", "C"} << none
            << QList<Assignment>{named("A", "Rushes", "Rushes"), named("B", "Rushes", "Rushes 2"),
                                 named("C", "Rushes 2", "Rushes 2 2")};
        QTest::newRow("nothing wanted: known names stay")
            << QList<Assignment>{named("A", "Rushes", "Rushes")} << QList<Wanted>{}
            << QStringList{"A"} << none << QList<Assignment>{named("A", "Rushes", "Rushes")};
    }

    void assign()
    {
        QFETCH(QList<Assignment>, before);
        QFETCH(QList<Wanted>, wanted);
        QFETCH(QStringList, known);
        QFETCH(QStringList, taken);
        const QSet<QString> foreign(taken.cbegin(), taken.cend());
        // The predicate stands in for a look into the folder and answers from the row's taken
        // list.
        const QList<Assignment> result = StableNames::assign(
            before, wanted, known, [&](const QString& name) { return foreign.contains(name); });
        // Lists are compared in order, so a right name in the wrong place fails too.
        QTEST(result, "expected");
    }
};

QTEST_GUILESS_MAIN(TestStableNames)
#include "tst_stablenames.moc"
