/*
 * Checks, by table, how a key code and a modifier mask become a readable shortcut such as
 * Ctrl+Shift+M. Qt Test runs text() once for each row that text_data() adds, so a new case needs
 * only a new row. The display string counts only where the key code is unknown.
 */
#include "config/HotKeyText.h"

#include <QTest>

// Shortcuts read as Linux desktops write them, whatever symbols the file's display text holds.
class TestHotKeyText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<uint>("keyCode");
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("text");
        QTest::newRow("control shift") << 0x2Eu << 0x1200u << "⌃⇧M"
                                       << "Ctrl+Shift+M";
        // The mask is a sum of bits: 0x1000 Ctrl, 0x800 Alt, 0x200 Shift and 0x100 Super make
        // 0x1b00, and the names come out in that order.
        QTest::newRow("all four, in the desktop's order") << 0x0Eu << 0x1b00u << "⌃⌥⇧⌘E"
                                                          << "Ctrl+Alt+Shift+Super+E";
        QTest::newRow("command is Super") << 0x20u << 0x300u << "⇧⌘U"
                                          << "Shift+Super+U";
        QTest::newRow("an F-key alone") << 0x60u << 0u << "F5"
                                        << "F5";
        QTest::newRow("a named key") << 0x7Bu << 0x800u << "⌥←"
                                     << "Alt+Left";
        QTest::newRow("space") << 0x31u << 0x800u << "⌥Space"
                               << "Alt+Space";
        QTest::newRow("the keypad") << 0x53u << 0x1000u << "⌃1"
                                    << "Ctrl+Num+1";
        QTest::newRow("the display text does not count") << 0x2Eu << 0x1000u << "something else"
                                                         << "Ctrl+M";
        // The ⌃ is dropped from the display, as Ctrl already comes from the mask.
        QTest::newRow("an unknown key: the display's key part") << 0x99u << 0x1000u << "⌃Ä"
                                                                << "Ctrl+Ä";
        // With nothing to fall back on, the code is shown in decimal: 0x99 is 153.
        QTest::newRow("an unknown key and no display") << 0x99u << 0x1000u << ""
                                                       << "Ctrl+key 153";
    }
    void text()
    {
        QFETCH(uint, keyCode);
        QFETCH(uint, modifiers);
        QFETCH(QString, display);
        QTEST(HotKeyText::of(HotKeyCombo{keyCode, modifiers, display}), "text");
    }
};

QTEST_APPLESS_MAIN(TestHotKeyText)
#include "tst_hotkeytext.moc"
