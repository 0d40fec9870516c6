/*
 * Table-driven checks of the two texts that HotKeyNotes makes. Each _data method fills a table,
 * and Qt Test runs the method of the same name once for each row, fetching the columns by name.
 * Both functions under test get their whole input as arguments, so the rows are independent of
 * each other and need no application object.
 */
#include "settings/HotKeyNotes.h"

#include <QTest>

// Lets the optional combination be stored in a test table column and fetched again.
Q_DECLARE_METATYPE(std::optional<HotKeyCombo>)

namespace
{
// The third value is only the text shown to the user; the rows below vary it apart from the key
// and the modifiers.
const HotKeyCombo shiftCommandM{46, 0x300, QStringLiteral("⇧⌘M")};
const HotKeyCombo f5{96, 0, QStringLiteral("F5")};
} // namespace

// The hot-keys tab's texts about what the desktop makes of the shortcuts.
class TestHotKeyNotes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void availability_data()
    {
        QTest::addColumn<QString>("unavailable");
        QTest::addColumn<QString>("line");
        QTest::newRow("a back end: nothing to say") << QString() << QString();
        QTest::newRow("blank reason: nothing to say") << QStringLiteral("  ") << QString();
        QTest::newRow("display without a way")
            << QStringLiteral("the display (Qt platform \"offscreen\") offers no way to register "
                              "them")
            << QStringLiteral("Global shortcuts are not available on this desktop: the display "
                              "(Qt platform \"offscreen\") offers no way to register them.");
        // A reason that already ends in a full stop must not get a second one, while the row above
        // expects one to be added.
        QTest::newRow("reason with its own full stop")
            << QStringLiteral("the session bus cannot be reached.")
            << QStringLiteral("Global shortcuts are not available on this desktop: the session "
                              "bus cannot be reached.");
    }
    void availability()
    {
        QFETCH(QString, unavailable);
        QFETCH(QString, line);
        QCOMPARE(HotKeyNotes::availability(unavailable), line);
    }

    void note_data()
    {
        QTest::addColumn<std::optional<HotKeyCombo>>("combo");
        QTest::addColumn<QList<HotKeyCombo>>("taken");
        QTest::addColumn<QString>("note");
        const QString taken = QStringLiteral("taken by another program");
        QTest::newRow("no shortcut")
            << std::optional<HotKeyCombo>() << QList<HotKeyCombo>{shiftCommandM} << QString();
        QTest::newRow("nothing taken")
            << std::optional(shiftCommandM) << QList<HotKeyCombo>{} << QString();
        // The match is the second entry, so looking at the first one alone would miss it.
        QTest::newRow("taken") << std::optional(shiftCommandM)
                               << QList<HotKeyCombo>{f5, shiftCommandM} << taken;
        // Key 46 and modifiers 0x300 are equal and only the text differs, so the text must not
        // take part in the comparison.
        QTest::newRow("same keys, shown otherwise")
            << std::optional(HotKeyCombo{46, 0x300, QStringLiteral("Shift+Super+M")})
            << QList<HotKeyCombo>{shiftCommandM} << taken;
        // 0x100 is contained in 0x300, yet the shortcut is free: the modifiers must be equal, not
        // just overlap.
        QTest::newRow("same key, other modifiers")
            << std::optional(HotKeyCombo{46, 0x100, QStringLiteral("⌘M")})
            << QList<HotKeyCombo>{shiftCommandM} << QString();
        QTest::newRow("other key, same modifiers")
            << std::optional(HotKeyCombo{45, 0x300, QStringLiteral("⇧⌘N")})
            << QList<HotKeyCombo>{shiftCommandM} << QString();
    }
    void note()
    {
        QFETCH(std::optional<HotKeyCombo>, combo);
        QFETCH(QList<HotKeyCombo>, taken);
        QFETCH(QString, note);
        QCOMPARE(HotKeyNotes::note(combo, taken), note);
    }
};

QTEST_APPLESS_MAIN(TestHotKeyNotes)
#include "tst_hotkeynotes.moc"
