/*
 * Feeds single key presses to RecorderKey::judge() and checks the verdict and the HotKeyCombo that
 * come back. One test runs a table of presses with the exact key code, modifier mask and display
 * text expected. The other sweeps whole ranges of Qt keys through the same function and passes
 * each accepted combo on to KeyTranslation, so that the recorder and the X11 side cannot drift
 * apart.
 */
#include "hotkeys/KeyTranslation.h"
#include "settings/RecorderKey.h"

#include <QTest>

using RecorderKey::Verdict;

// Both types are columns of the table below, and addColumn() and QFETCH need a registered metatype
// for them.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(RecorderKey::Verdict)

namespace
{
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers super = Qt::MetaModifier;
} // namespace

// One key press while recording: what it records, and what it refuses.
class TestRecorderKey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void judge_data()
    {
        // The last three columns count for accepted presses alone. Rows with another verdict fill
        // them with 0, 0 and an empty text, and judge() then expects a default combo.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<quint32>("keyCode");
        // The mask is a sum of one bit per modifier: super 0x100, shift 0x200, alt 0x800 and ctrl
        // 0x1000. Ctrl-alt-super is therefore 0x1000 + 0x800 + 0x100 = 0x1900.
        QTest::addColumn<quint32>("carbon");
        QTest::addColumn<QString>("display");

        QTest::newRow("super-shift-M")
            << int(Qt::Key_M) << (super | shift) << Verdict::accept << 46u << 0x300u << "⇧⌘M";
        QTest::newRow("ctrl-alt-super-K") << int(Qt::Key_K) << (ctrl | alt | super)
                                          << Verdict::accept << 0x28u << 0x1900u << "⌃⌥⌘K";
        // The flags carry no order, so the display has to impose its own: ctrl, alt, shift, super.
        // The key code of A is 0, which means a zero code cannot be read as "no key".
        QTest::newRow("all four in display order")
            << int(Qt::Key_A) << (super | shift | alt | ctrl) << Verdict::accept << 0x00u << 0x1B00u
            << "⌃⌥⇧⌘A";
        // A function key is accepted without a modifier, unlike the letter and the backspace
        // refused further down.
        QTest::newRow("F5 alone") << int(Qt::Key_F5) << none << Verdict::accept << 96u << 0u
                                  << "F5";
        QTest::newRow("shift-F19")
            << int(Qt::Key_F19) << shift << Verdict::accept << 80u << 0x200u << "⇧F19";
        QTest::newRow("alt-space")
            << int(Qt::Key_Space) << alt << Verdict::accept << 49u << 0x800u << "⌥Space";
        QTest::newRow("super-left")
            << int(Qt::Key_Left) << super << Verdict::accept << 123u << 0x100u << "⌘←";
        QTest::newRow("ctrl-return")
            << int(Qt::Key_Return) << ctrl << Verdict::accept << 36u << 0x1000u << "⌃↩";
        // Qt reports Tab with Shift held as Key_Backtab. It has to map to the Tab key, 48, and
        // keep the shift bit: 0x1000 + 0x200 = 0x1200.
        QTest::newRow("ctrl-shift-tab arrives as backtab")
            << int(Qt::Key_Backtab) << (ctrl | shift) << Verdict::accept << 48u << 0x1200u << "⌃⇧⇥";
        QTest::newRow("ctrl-backspace")
            << int(Qt::Key_Backspace) << ctrl << Verdict::accept << 51u << 0x1000u << "⌃⌫";
        QTest::newRow("ctrl-page down")
            << int(Qt::Key_PageDown) << ctrl << Verdict::accept << 121u << 0x1000u << "⌃⇟";
        QTest::newRow("alt-end") << int(Qt::Key_End) << alt << Verdict::accept << 119u << 0x800u
                                 << "⌥↘";
        QTest::newRow("ctrl-1") << int(Qt::Key_1) << ctrl << Verdict::accept << 0x12u << 0x1000u
                                << "⌃1";
        // Qt passes the shifted character, not the key. Key_Exclam must lead back to key code
        // 0x12, the same as ctrl-1 above, while the display keeps the character typed.
        QTest::newRow("ctrl-shift-1 types ! on the 1 key")
            << int(Qt::Key_Exclam) << (ctrl | shift) << Verdict::accept << 0x12u << 0x1200u
            << "⌃⇧!";
        QTest::newRow("super-comma")
            << int(Qt::Key_Comma) << super << Verdict::accept << 0x2Bu << 0x100u << "⌘,";
        // KeypadModifier selects the keypad's own key code, 0x57, and then disappears: the mask
        // stays 0x1000 and the display has no sign for it.
        QTest::newRow("ctrl keypad 5") << int(Qt::Key_5) << (ctrl | Qt::KeypadModifier)
                                       << Verdict::accept << 0x57u << 0x1000u << "⌃5";

        // A letter needs a modifier other than shift, since shift alone still types text.
        QTest::newRow("A alone") << int(Qt::Key_A) << none << Verdict::refuse << 0u << 0u << "";
        QTest::newRow("shift-A") << int(Qt::Key_A) << shift << Verdict::refuse << 0u << 0u << "";
        QTest::newRow("backspace alone")
            << int(Qt::Key_Backspace) << none << Verdict::refuse << 0u << 0u << "";
        // F19 is accepted above and F20 is refused even with ctrl, so the function keys end at
        // F19.
        QTest::newRow("F20 has no name")
            << int(Qt::Key_F20) << ctrl << Verdict::refuse << 0u << 0u << "";
        QTest::newRow("a letter a US keyboard lacks")
            << int(Qt::Key_Eacute) << ctrl << Verdict::refuse << 0u << 0u << "";
        QTest::newRow("delete has no character")
            << int(Qt::Key_Delete) << ctrl << Verdict::refuse << 0u << 0u << "";

        // Escape cancels with or without a modifier, so it can't be recorded as a shortcut.
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << Verdict::cancel << 0u << 0u << "";
        QTest::newRow("ctrl-escape")
            << int(Qt::Key_Escape) << ctrl << Verdict::cancel << 0u << 0u << "";
        // Pressing a modifier is a key press of its own, with its own flag already set. It is
        // ignored, not refused, because it may be the start of a combination.
        QTest::newRow("control pressed first")
            << int(Qt::Key_Control) << ctrl << Verdict::ignore << 0u << 0u << "";
        QTest::newRow("super pressed first")
            << int(Qt::Key_Meta) << super << Verdict::ignore << 0u << 0u << "";
        QTest::newRow("shift pressed first")
            << int(Qt::Key_Shift) << shift << Verdict::ignore << 0u << 0u << "";
    }
    void judge()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Verdict, verdict);
        QFETCH(quint32, keyCode);
        QFETCH(quint32, carbon);
        QFETCH(QString, display);
        const RecorderKey::Outcome outcome = RecorderKey::judge(key, modifiers);
        QCOMPARE(outcome.verdict, verdict);
        // Any verdict but accept must leave the combo at its default, so no half-filled shortcut
        // comes with a refusal.
        const HotKeyCombo expected =
            verdict == Verdict::accept ? HotKeyCombo{keyCode, carbon, display} : HotKeyCombo{};
        QCOMPARE(outcome.combo.keyCode, expected.keyCode);
        QCOMPARE(outcome.combo.modifiers, expected.modifiers);
        QCOMPARE(outcome.combo.display, expected.display);
    }

    // Every key the recorder can store is one the X11 back end can grab again from the file.
    void everyRecordedKeyCanBeRegistered()
    {
        // Qt's codes from Space to AsciiTilde equal the ASCII codes, which covers the shifted
        // characters as well. The second range starts at Escape and takes in Tab, Return, the
        // arrows and the function keys; codes the recorder doesn't accept are skipped in the loop.
        QList<int> keys;
        for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key)
            keys.append(key);
        for (int key = Qt::Key_Escape; key <= Qt::Key_F35; ++key)
            keys.append(key);
        // Without this count the test would pass if judge() accepted nothing, as the loop would
        // skip every key.
        int accepted = 0;
        // Ctrl makes letters and digits acceptable, and the second pass reaches the keypad's
        // separate key codes.
        for (const Qt::KeyboardModifiers modifiers : {ctrl, ctrl | Qt::KeypadModifier}) {
            for (const int key : keys) {
                const RecorderKey::Outcome outcome = RecorderKey::judge(key, modifiers);
                if (outcome.verdict != Verdict::accept)
                    continue;
                ++accepted;
                QVERIFY2(KeyTranslation::keysym(outcome.combo.keyCode).has_value(),
                         qPrintable(outcome.combo.display));
                // Both passes expect the control mask and nothing else, so the keypad flag must
                // not leak into the stored modifiers.
                QCOMPARE(KeyTranslation::modifierMask(outcome.combo.modifiers),
                         KeyTranslation::controlMask);
            }
        }
        // Letters, digits, punctuation (base and shifted), keypad, F1-F19 and the special keys.
        QVERIFY(accepted > 100);
    }
};

QTEST_APPLESS_MAIN(TestRecorderKey)
#include "tst_recorderkey.moc"
