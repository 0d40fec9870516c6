/*
 * Puts questions to the password window and checks the answers that come back through its reply
 * callback. Each test calls askPassword() with a callback that appends to a list, finds the window
 * through open(), and then types, clicks or closes it. The length of the list shows whether a
 * reply came at all and whether it came once. The content shows whether the window was accepted,
 * which gives credentials, or cancelled, which gives an empty optional.
 */
#include "ui/PasswordDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{
NetworkShare share()
{
    NetworkShare s;
    s.name = QStringLiteral("Studio NAS");
    s.url = QStringLiteral("smb://NAS.local/Media");
    return s;
}

struct Replies {
    // An empty list means no reply yet; an entry without a value means the question was cancelled.
    // Keeping the two apart is what lets the tests count replies.
    QList<std::optional<Credentials>> got;
    PasswordPrompt::Reply reply()
    {
        // The callback keeps the address of this object, so a Replies must neither move nor go
        // away while its question can still be answered.
        return [this](std::optional<Credentials> c) { got.append(c); };
    }
};
} // namespace

// The password window of share mounts: one reply per question, what was typed or nothing.
class TestPasswordDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectGivesWhatWasTyped()
    {
        PasswordDialog prompt;
        Replies replies;
        prompt.askPassword(share(), QStringLiteral("editor"), false, replies.reply());
        QCOMPARE(prompt.open().size(), 1);
        QDialog* dialog = prompt.open().first();
        QCOMPARE(dialog->windowTitle(), "Connect to Studio NAS");
        QVERIFY(dialog->findChild<QLabel*>()->text().contains("NAS.local"));
        QCOMPARE(dialog->findChild<QLineEdit*>("user")->text(), "editor");
        auto* password = dialog->findChild<QLineEdit*>("password");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, "s3cret pass");
        dialog->findChild<QCheckBox*>("remember")->setChecked(true);
        if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty())
            dialog->grab().save(shots + "/password.png");
        QPushButton* connectButton = nullptr;
        // Connect is looked up by its text; if nothing matches, the pointer stays null and the
        // check below ends the test before the click.
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            if (button->text() == "Connect")
                connectButton = qobject_cast<QPushButton*>(button);
        QVERIFY(connectButton);
        QTest::mouseClick(connectButton, Qt::LeftButton);

        QCOMPARE(replies.got.size(), 1);
        QVERIFY(replies.got.first().has_value());
        QCOMPARE(replies.got.first()->user, "editor");
        QCOMPARE(replies.got.first()->password, "s3cret pass");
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
        PasswordDialog prompt;
        Replies replies;
        // The true here makes the window show the retry message instead of the text that names the
        // server.
        prompt.askPassword(share(), {}, true, replies.reply());
        QDialog* dialog = prompt.open().first();
        QCOMPARE(dialog->findChild<QLabel*>()->text(), "The password was not accepted. Try again.");
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(replies.got.size(), 1);
        QVERIFY(!replies.got.first().has_value());
        QVERIFY(prompt.open().isEmpty());
    }

    void twoQuestionsAtOnce()
    {
        // Two shares mounted together each get their own window and their own answer.
        PasswordDialog prompt;
        Replies first;
        Replies second;
        prompt.askPassword(share(), "a", false, first.reply());
        prompt.askPassword(share(), "b", false, second.reply());
        QCOMPARE(prompt.open().size(), 2);
        // The windows are told apart by their prefilled user name, so the test does not depend on
        // the order of open().
        for (QDialog* dialog : prompt.open())
            if (dialog->findChild<QLineEdit*>("user")->text() == "b")
                dialog->reject();
        QCOMPARE(second.got.size(), 1);
        QVERIFY(first.got.isEmpty());
        // The window for "b" has left open(), so first() is the one for "a". It is accepted
        // untouched and returns the prefilled name.
        prompt.open().first()->accept();
        QCOMPARE(first.got.size(), 1);
        QCOMPARE(first.got.first()->user, "a");
    }
};

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
