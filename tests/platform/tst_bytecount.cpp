/*
 * Compares ByteCount::text() with fixed strings: units in steps of 1000, one decimal from kB
 * upwards, and both ends of the 64-bit range. A separate test repeats a call under another default
 * locale.
 */
#include "platform/ByteCount.h"

#include <QLocale>
#include <QTest>
#include <limits>

class TestByteCount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();
    void sameTextWhateverTheLocale();
};

void TestByteCount::text_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0 bytes";
    QTest::newRow("one") << qint64(1) << "1 byte";
    QTest::newRow("largest in bytes") << qint64(999) << "999 bytes";
    QTest::newRow("one kilobyte") << qint64(1000) << "1.0 kB";
    QTest::newRow("fraction") << qint64(1500) << "1.5 kB";
    // 1.25 MB lies exactly on the half and goes up to 1.3.
    QTest::newRow("rounds half up") << qint64(1'250'000) << "1.3 MB";
    QTest::newRow("rounds down below the half") << qint64(999'949) << "999.9 kB";
    // 999.95 kB rounds to 1000.0, which has to be shown as 1.0 MB. One byte less, in the row
    // above, still rounds to 999.9 kB.
    QTest::newRow("rounding reaches the next unit") << qint64(999'950) << "1.0 MB";
    QTest::newRow("large drive") << qint64(999'900'000'000) << "999.9 GB";
    QTest::newRow("just below a terabyte") << qint64(999'949'999'999) << "999.9 GB";
    QTest::newRow("rounds to a terabyte") << qint64(999'950'000'000) << "1.0 TB";
    QTest::newRow("two terabytes") << qint64(2'000'000'000'000) << "2.0 TB";
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "9.2 EB";
    QTest::newRow("negative shown with its sign") << qint64(-1500) << "-1.5 kB";
    // This value has no positive counterpart in qint64, so its size cannot be found by plain
    // negation.
    QTest::newRow("most negative count") << std::numeric_limits<qint64>::min() << "-9.2 EB";
}

void TestByteCount::text()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);

    QCOMPARE(ByteCount::text(bytes), text);
}

void TestByteCount::sameTextWhateverTheLocale()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString shown = ByteCount::text(1'234'567'890);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the German locale to later tests.
    QLocale::setDefault(previous);
    QCOMPARE(shown, "1.2 GB");
}

QTEST_GUILESS_MAIN(TestByteCount)
#include "tst_bytecount.moc"
