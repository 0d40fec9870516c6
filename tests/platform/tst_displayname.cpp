/*
 * Checks that DisplayName::oneLine() swaps control characters and line breaks for visible
 * characters, one for one, and leaves other text alone. Each row pairs a name with its shown form,
 * and the test adds checks that hold for every row.
 */
#include "platform/DisplayName.h"

#include <QTest>

class TestDisplayName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain") << "Media 2024"
                               << "Media 2024";
        QTest::newRow("plain Unicode")
            << QStringLiteral("Épreuves 日本 🎬") << QStringLiteral("Épreuves 日本 🎬");
        QTest::newRow("backslash kept") << "A\\B"
                                        << "A\\B";
        // A control character below U+0020 becomes its picture at U+2400 plus its code: tab is 9
        // and gives U+2409.
        QTest::newRow("tab") << "A\tB" << QStringLiteral("A\u2409B");
        QTest::newRow("line feed") << "A\nB" << QStringLiteral("A\u240AB");
        QTest::newRow("carriage return") << "A\rB" << QStringLiteral("A\u240DB");
        QTest::newRow("escape sequence")
            << "\x1b[31mRed\x1b[0m" << QStringLiteral("\u241B[31mRed\u241B[0m");
        // The length is passed because the text contains a null, where it would otherwise end.
        // Delete has a picture of its own, U+2421, outside the rule of adding the code.
        QTest::newRow("null, unit separator, delete")
            << QString::fromUtf16(u"A\u0000B\u001FC\u007F", 6)
            << QString::fromUtf16(u"A\u2400B\u241FC\u2421", 6);
        // These separators, like the C1 controls below, become the replacement character U+FFFD.
        QTest::newRow("line separator") << QStringLiteral("A\u2028B") << QStringLiteral("A\uFFFDB");
        QTest::newRow("paragraph separator")
            << QStringLiteral("A\u2029B") << QStringLiteral("A\uFFFDB");
        QTest::newRow("C1 controls: next line, CSI")
            << QStringLiteral("A\u0085B\u009B1m") << QStringLiteral("A\uFFFDB\uFFFD1m");
        QTest::newRow("empty") << ""
                               << "";
    }

    void oneLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString line = DisplayName::oneLine(name);
        QCOMPARE(line, shown);
        QCOMPARE(line.size(), name.size()); // one visible character for each one of the name
        // Goes through UTF-16 units, so the emoji counts as two here and in both sizes above.
        for (const QChar c : line)
            QVERIFY2(c.category() != QChar::Other_Control &&
                         c.category() != QChar::Separator_Line &&
                         c.category() != QChar::Separator_Paragraph,
                     qPrintable(QString::number(c.unicode(), 16)));
    }
};

QTEST_APPLESS_MAIN(TestDisplayName)
#include "tst_displayname.moc"
