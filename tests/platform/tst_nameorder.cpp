/*
 * Checks how NameOrder compares two names and how it sorts lists by such names. One table feeds
 * compare() with pairs and the expected sign, and two further tests sort a list of structs by a
 * member pointer and a list of numbers by a lambda. The expected order ignores case and reads
 * digit runs as numbers, and names that count as equal keep the order in which they came.
 */
#include "platform/NameOrder.h"

#include <QTest>

namespace
{

struct Named {
    QString name;
    int arrival = 0;
};

// Reduces a comparison result to -1, 0 or 1, so that the table doesn't depend on how large the
// result is: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

class TestNameOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void sortOrdersByNameAndKeepsArrivalOfEqualNames();
    void sortTakesAnyKey();
};

void TestNameOrder::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // sign of compare(a, b)

    QTest::newRow("digit runs by value") << "Disk 9"
                                         << "Disk 10" << -1;
    QTest::newRow("digit runs by value, case differs") << "disk 9"
                                                       << "Disk 10" << -1;
    QTest::newRow("digit run inside a word") << "a2b"
                                             << "a10b" << -1;
    QTest::newRow("case ignored in order") << "apple"
                                           << "Banana" << -1;
    QTest::newRow("case-only difference") << "Disk 10"
                                          << "DISK 10" << 0;
    QTest::newRow("case-only difference, accented") << "Éclair"
                                                    << "ÉCLAIR" << 0;
    // Names can be spelled differently and still count as equal: 007 and 7 have the same value, so
    // the zeros don't break the tie.
    QTest::newRow("leading zeros, same value") << "Disk 007"
                                               << "Disk 7" << 0;
    QTest::newRow("leading zeros, smaller value") << "Disk 007"
                                                  << "Disk 8" << -1;
    QTest::newRow("leading zeros, larger value") << "Disk 08"
                                                 << "Disk 7" << 1;
    // Neither run fits a 64-bit integer, so the expected order can't come from converting the
    // digits to one.
    QTest::newRow("digit runs beyond 64 bits") << "Reel 99999999999999999999999"
                                               << "Reel 100000000000000000000000" << -1;
    QTest::newRow("accent after the plain letter") << "eclair"
                                                   << "Éclair" << -1;
    QTest::newRow("accented letter among its base letter") << "Éclair"
                                                           << "Zebra" << -1;
    QTest::newRow("accented lower case before later capital") << "éclair"
                                                              << "Fjord" << -1;
    QTest::newRow("empty names") << ""
                                 << "" << 0;
    QTest::newRow("empty before any name") << ""
                                           << "0" << -1;
}

void TestNameOrder::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);

    QCOMPARE(sign(NameOrder::compare(a, b)), order);
    // Swapping the arguments must turn the sign round, which a sort relies on. For equal names the
    // expected value stays 0.
    QCOMPARE(sign(NameOrder::compare(b, a)), -order);
}

// Enough items with equal names that a sort which is not stable would reorder them.
void TestNameOrder::sortOrdersByNameAndKeepsArrivalOfEqualNames()
{
    const QStringList spellings{"Disk 10", "disk 9", "DISK 10", "Disk 9",
                                "disk 10", "DISK 9", "Archive"};
    QList<Named> items;
    // Steps of 5 through 7 spellings visit the indexes 0, 5, 3, 1, 6, 4, 2 and then start again,
    // so 70 items hold ten of each spelling, well mixed.
    for (int arrival = 0; arrival < 70; ++arrival)
        items.append({spellings[(arrival * 5) % spellings.size()], arrival});

    NameOrder::sort(items, &Named::name);

    QCOMPARE(items.size(), 70);
    const QStringList groups{"archive", "disk 9", "disk 10"};
    int group = 0;
    int previousArrival = -1;
    for (const Named& item : std::as_const(items)) {
        // A new name may only be the next group in the list. The bound is checked before the index
        // is used, and a name that returns after its group has ended fails here.
        if (item.name.toLower() != groups[group]) {
            ++group;
            QVERIFY2(group < groups.size() && item.name.toLower() == groups[group],
                     qPrintable(item.name));
            // Arrivals start afresh in a new group, whose first item may well have come before the
            // last one of the group above.
            previousArrival = -1;
        }
        QVERIFY2(item.arrival > previousArrival, qPrintable(item.name));
        previousArrival = item.arrival;
    }
    // Without this check a list that ended before "disk 10" would pass the loop.
    QCOMPARE(group, groups.size() - 1);
}

void TestNameOrder::sortTakesAnyKey()
{
    QList<int> diskNumbers{10, 2, 1, 33};
    // The key is built from the number, so 2 sorts as "Disk 2" and comes before "Disk 10", which
    // plain text order would put first.
    NameOrder::sort(diskNumbers, [](int number) { return QStringLiteral("Disk %1").arg(number); });
    QCOMPARE(diskNumbers, (QList<int>{1, 2, 10, 33}));
}

QTEST_GUILESS_MAIN(TestNameOrder)
#include "tst_nameorder.moc"
