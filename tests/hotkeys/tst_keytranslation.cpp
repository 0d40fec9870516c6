/*
 * Checks the translation of configured key codes and modifier bits into X11 keysyms, X11 modifier
 * masks and Qt key combinations, together with the lock key masks that go with them. Qt Test pairs
 * each method ending in _data with the method of the same name and runs that one once per row. The
 * rows are samples; two loops widen them, one looking for duplicates over codes 0 to 127, the
 * other going through the keys the recorder can name.
 */
#include "hotkeys/KeyTranslation.h"

#include <QSet>
#include <QTest>
#include <X11/X.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

// NoSymbol: the key code names no key that can be a shortcut.
constexpr quint32 none = 0;

class TestKeyTranslation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The keysyms are those of the key without shift, such as XK_a for A, because shift travels in
    // the modifier mask. Key codes are written in hex or decimal, whichever is handier: 46 here is
    // the 0x2E of the later rows.
    void keysym_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("A") << 0x00u << quint32(XK_a);
        QTest::newRow("M (of ⇧⌘M)") << 46u << quint32(XK_m);
        QTest::newRow("Z") << 0x06u << quint32(XK_z);
        QTest::newRow("Y") << 0x10u << quint32(XK_y);
        QTest::newRow("0") << 0x1Du << quint32(XK_0);
        QTest::newRow("5") << 0x17u << quint32(XK_5);
        // The codes do not follow the digits: 5 is 0x17 and 6 is 0x16, so a table filled by
        // counting upwards fails on these rows.
        QTest::newRow("6") << 0x16u << quint32(XK_6);
        QTest::newRow("9") << 0x19u << quint32(XK_9);
        QTest::newRow("return") << 36u << quint32(XK_Return);
        QTest::newRow("tab") << 48u << quint32(XK_Tab);
        QTest::newRow("space") << 49u << quint32(XK_space);
        // This key erases backwards, hence BackSpace; XK_Delete belongs to forward delete below.
        QTest::newRow("delete") << 51u << quint32(XK_BackSpace);
        QTest::newRow("escape") << 53u << quint32(XK_Escape);
        QTest::newRow("forward delete") << 0x75u << quint32(XK_Delete);
        QTest::newRow("left") << 123u << quint32(XK_Left);
        QTest::newRow("right") << 124u << quint32(XK_Right);
        QTest::newRow("down") << 125u << quint32(XK_Down);
        QTest::newRow("up") << 126u << quint32(XK_Up);
        QTest::newRow("home") << 115u << quint32(XK_Home);
        QTest::newRow("end") << 119u << quint32(XK_End);
        QTest::newRow("page up") << 116u << quint32(XK_Prior);
        QTest::newRow("page down") << 121u << quint32(XK_Next);
        QTest::newRow("F1") << 122u << quint32(XK_F1);
        QTest::newRow("F5") << 96u << quint32(XK_F5);
        QTest::newRow("F10") << 109u << quint32(XK_F10);
        QTest::newRow("F12") << 111u << quint32(XK_F12);
        QTest::newRow("F16") << 106u << quint32(XK_F16);
        QTest::newRow("F19") << 80u << quint32(XK_F19);
        QTest::newRow("grave") << 0x32u << quint32(XK_grave);
        QTest::newRow("minus") << 0x1Bu << quint32(XK_minus);
        QTest::newRow("equal") << 0x18u << quint32(XK_equal);
        QTest::newRow("left bracket") << 0x21u << quint32(XK_bracketleft);
        QTest::newRow("right bracket") << 0x1Eu << quint32(XK_bracketright);
        QTest::newRow("backslash") << 0x2Au << quint32(XK_backslash);
        QTest::newRow("semicolon") << 0x29u << quint32(XK_semicolon);
        QTest::newRow("quote") << 0x27u << quint32(XK_apostrophe);
        QTest::newRow("comma") << 0x2Bu << quint32(XK_comma);
        QTest::newRow("period") << 0x2Fu << quint32(XK_period);
        QTest::newRow("slash") << 0x2Cu << quint32(XK_slash);
        QTest::newRow("keypad 0") << 0x52u << quint32(XK_KP_0);
        QTest::newRow("keypad 7") << 0x59u << quint32(XK_KP_7);
        // Code 0x5A lies between keypad 7 and keypad 8, so the keypad digits are no unbroken run
        // either.
        QTest::newRow("keypad 8") << 0x5Bu << quint32(XK_KP_8);
        QTest::newRow("keypad enter") << 0x4Cu << quint32(XK_KP_Enter);
        QTest::newRow("keypad minus") << 0x4Eu << quint32(XK_KP_Subtract);
        // From here on there must be no keysym: a modifier pressed alone is no shortcut, and the
        // last two rows lie outside the 128 codes, where a lookup has to check its range before it
        // indexes.
        QTest::newRow("command") << 0x37u << none;
        QTest::newRow("shift") << 0x38u << none;
        QTest::newRow("caps lock") << 0x39u << none;
        QTest::newRow("option") << 0x3Au << none;
        QTest::newRow("control") << 0x3Bu << none;
        QTest::newRow("fn") << 0x3Fu << none;
        QTest::newRow("ISO section") << 0x0Au << none;
        QTest::newRow("JIS yen") << 0x5Du << none;
        QTest::newRow("beyond the table") << 0x80u << none;
        QTest::newRow("huge") << 0xFFFFFFFFu << none;
    }

    void keysym()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, keysym);
        // An empty result becomes 0, so one comparison serves the rows with a key and those
        // without.
        QCOMPARE(KeyTranslation::keysym(keyCode).value_or(none), keysym);
    }

    // A slip in the table shows up as two key codes for one key.
    void noTwoKeyCodesShareAKey()
    {
        // Maps each keysym to the code that gave it, so that a failure can name both codes.
        QHash<quint32, quint32> seen;
        for (quint32 code = 0; code < 128; ++code) {
            const std::optional<quint32> sym = KeyTranslation::keysym(code);
            // Codes without a key, such as 0x37 and 0x0A, all come back empty and must not count
            // as sharing one.
            if (!sym)
                continue;
            QVERIFY2(!seen.contains(*sym),
                     qPrintable(QStringLiteral("codes %1 and %2 share one key")
                                    .arg(seen.value(*sym))
                                    .arg(code)));
            seen.insert(*sym, code);
        }
        // An empty table would have no duplicates and pass the loop, so more than 100 of the 128
        // codes must translate.
        QVERIFY(seen.size() > 100);
    }

    // Every key the recorder can name (its function and special keys) can be registered.
    void recordableKeysTranslate()
    {
        // F1 to F19 in order (122 is F1, 80 is F19), then space, return, tab, delete, the arrows,
        // home, end, page up and page down. A key added to the recorder needs its code here too.
        const quint32 named[] = {122, 120, 99,  118, 96,  97,  98,  100, 101, 109, 103,
                                 111, 105, 107, 113, 106, 64,  79,  80,  49,  36,  48,
                                 51,  123, 124, 126, 125, 115, 119, 116, 121};
        for (quint32 code : named)
            QVERIFY2(KeyTranslation::keysym(code), qPrintable(QString::number(code)));
    }

    // Each bit maps on its own and the results are combined: 0x1900 is 0x1000 + 0x800 + 0x100,
    // which gives Control, Mod1 and Mod4.
    void modifierMask_data()
    {
        QTest::addColumn<quint32>("carbon");
        QTest::addColumn<int>("mask");
        QTest::newRow("none") << 0u << 0;
        QTest::newRow("command") << 0x100u << int(Mod4Mask);
        QTest::newRow("shift") << 0x200u << int(ShiftMask);
        QTest::newRow("option") << 0x800u << int(Mod1Mask);
        QTest::newRow("control") << 0x1000u << int(ControlMask);
        QTest::newRow("shift command") << 0x300u << int(ShiftMask | Mod4Mask);
        QTest::newRow("control option command")
            << 0x1900u << int(ControlMask | Mod1Mask | Mod4Mask);
        QTest::newRow("all four") << 0x1B00u << int(ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        // A lock bit in the mask would tie the shortcut to one state of Caps Lock; lockVariants
        // deals with the lock states instead.
        QTest::newRow("caps lock is no modifier") << 0x400u << 0;
        // Sets all eight bits below 0x100, the lowest modifier bit; none may leak into the X11
        // mask, where the same low bits mean Shift, Lock, Control and so on.
        QTest::newRow("stray bits ignored") << 0x00FFu << 0;
    }

    void modifierMask()
    {
        QFETCH(quint32, carbon);
        QFETCH(int, mask);
        QCOMPARE(int(KeyTranslation::modifierMask(carbon)), mask);
    }

    // The shortcut as a menu names it: Qt's key for the key, command as Meta.
    void keyCombination_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<int>("combined"); // 0: none
        // Packs modifiers and key into one int, so a single column holds the whole expectation and
        // 0 is left for no combination.
        const auto keys = [](Qt::KeyboardModifiers modifiers, Qt::Key key) {
            return QKeyCombination(modifiers, key).toCombined();
        };
        QTest::newRow("shift command M")
            << 0x2Eu << 0x300u << keys(Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_M);
        QTest::newRow("control option 5")
            << 0x17u << 0x1800u << keys(Qt::ControlModifier | Qt::AltModifier, Qt::Key_5);
        QTest::newRow("comma") << 0x2Bu << 0x1000u << keys(Qt::ControlModifier, Qt::Key_Comma);
        QTest::newRow("F13") << 0x69u << 0x100u << keys(Qt::MetaModifier, Qt::Key_F13);
        QTest::newRow("page down") << 0x79u << 0x200u << keys(Qt::ShiftModifier, Qt::Key_PageDown);
        // Qt uses Key_7 for the digit row and the keypad alike. The configured modifiers hold just
        // control (0x1000), so the keypad flag has to come from the key code.
        QTest::newRow("keypad 7") << 0x59u << 0x1000u
                                  << keys(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_7);
        QTest::newRow("keypad enter")
            << 0x4Cu << 0x100u << keys(Qt::MetaModifier | Qt::KeypadModifier, Qt::Key_Enter);
        // The portal tests expect a trigger for this same code, so a key can work as a shortcut
        // and still have no combination to show in a menu.
        QTest::newRow("volume up: no menu name") << 0x48u << 0x100u << 0;
        QTest::newRow("no such key") << 0xFFu << 0x100u << 0;
    }
    void keyCombination()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        // The label stays empty: the result must depend on key code and modifiers alone.
        const std::optional<QKeyCombination> key =
            KeyTranslation::keyCombination({keyCode, modifiers, {}});
        // QTEST reads the expected column by its name, which is why combined has no QFETCH above.
        QTEST(key ? key->toCombined() : 0, "combined");
    }

    // An X11 key grab matches the modifier state exactly, lock keys included. A shortcut therefore
    // needs a grab for each of the four states of Caps Lock (LockMask) and Num Lock (Mod2Mask by
    // convention), or it would go dead once a lock is on.
    void lockVariantsCoverCapsAndNumLock()
    {
        const QList<quint16> variants = KeyTranslation::lockVariants();
        // Compared as sets because the order of the variants does not matter; the size check after
        // it catches a repeated one, which the set would hide.
        QCOMPARE(QSet<quint16>(variants.cbegin(), variants.cend()),
                 (QSet<quint16>{0, LockMask, Mod2Mask, LockMask | Mod2Mask}));
        QCOMPARE(variants.size(), 4);
        // Lock and Mod2 stay out of this mask, so a key state cut down with it is the same
        // whatever the locks are.
        QCOMPARE(KeyTranslation::shortcutMask,
                 quint16(ShiftMask | ControlMask | Mod1Mask | Mod4Mask));
    }
};

QTEST_GUILESS_MAIN(TestKeyTranslation)
#include "tst_keytranslation.moc"
