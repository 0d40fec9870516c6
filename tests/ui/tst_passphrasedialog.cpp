/*
 * Asks a PassphraseDialog for a drive's passphrase, works the window it opens, and checks what
 * comes back through the reply callback. An answer with a value carries the passphrase and the
 * remember choice, and an empty optional means the user gave up. The open windows are listed by
 * open(), which must be empty again once the question is answered.
 */
#include "ui/PassphraseDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{
struct Replies {
    // A list and not a single value, so that a second reply to one question shows as size 2
    // instead of replacing the first.
    QList<std::optional<PassphraseAnswer>> got;
    PassphrasePrompt::Reply reply()
    {
        // The callback keeps a pointer to this object, so it may be called only while this Replies
        // exists.
        return [this](std::optional<PassphraseAnswer> a) { got.append(a); };
    }
};

PassphraseRequest vault(const QString& error = {})
{
    // The size is in bytes and the heading counts in powers of ten: 2'000'000'000'000 / 10^12
    // gives the "2.0 TB" checked below.
    return {QStringLiteral("3F0E8A52-9C1D-4B7E-A0F4-5D2C6B1E7A90"), QStringLiteral("Vault"),
            2'000'000'000'000, error};
}
} // namespace

// The passphrase window of encrypted drives: one reply per question, what was typed or nothing.
class TestPassphraseDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unlockGivesWhatWasTyped()
    {
        PassphraseDialog prompt;
        Replies replies;
        prompt.askPassphrase(vault(), replies.reply());
        QCOMPARE(prompt.open().size(), 1);
        QDialog* dialog = prompt.open().first();
        QCOMPARE(dialog->windowTitle(), "Unlock Vault");
        QVERIFY(
            dialog->findChild<QLabel*>("heading")->text().contains("\u201cVault\u201d (2.0 TB)"));
        // A request without an error gets no error label at all, not an empty one.
        QVERIFY(!dialog->findChild<QLabel*>("error"));
        auto* field = dialog->findChild<QLineEdit*>("passphrase");
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        auto* unlock = dialog->findChild<QPushButton*>("unlock");
        QVERIFY(!unlock->isEnabled()); // nothing typed yet
        QTest::keyClicks(field, "correct horse");
        QVERIFY(unlock->isEnabled());
        dialog->findChild<QCheckBox*>("remember")->setChecked(true);
        QTest::mouseClick(unlock, Qt::LeftButton);

        QCOMPARE(replies.got.size(), 1);
        QVERIFY(replies.got.first().has_value());
        QCOMPARE(replies.got.first()->passphrase, "correct horse");
        QVERIFY(replies.got.first()->remember);
        QVERIFY(prompt.open().isEmpty());
    }

    void cancellingGivesNothingOnce_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void cancellingGivesNothingOnce()
    {
        QFETCH(bool, escape);
        PassphraseDialog prompt;
        Replies replies;
        prompt.askPassphrase(vault("The passphrase is not correct."), replies.reply());
        QDialog* dialog = prompt.open().first();
        QCOMPARE(dialog->findChild<QLabel*>("error")->text(), "The passphrase is not correct.");
        // Something is typed first, so that a cancel which still handed over the field's text
        // would be noticed.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("passphrase"), "typed, then given up");
        // Escape goes through the dialog's key handling, the other row calls reject() directly.
        // Both must end in exactly one empty reply.
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->reject();
        QCOMPARE(replies.got.size(), 1);
        QVERIFY(!replies.got.first().has_value());
        QVERIFY(prompt.open().isEmpty());
    }
};

QTEST_MAIN(TestPassphraseDialog)
#include "tst_passphrasedialog.moc"
