/*
 * Runs the real alert once per data row and checks what a user would meet: the texts, the button
 * roles and keys, the default button and the answer returned. The call blocks until the box
 * closes, so a zero timer is queued beforehand; it fires inside the modal loop, copies what the
 * box shows into a record and then answers by key or click. The comparisons run after the call has
 * returned, against that record, since the box is no longer on screen by then.
 */
#include "platform/MessageBoxAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

// The production alert, driven as a user would: the box is inspected and answered from inside
// its own modal loop.
class TestMessageBoxAlerts : public QObject
{
    Q_OBJECT

    struct Seen {
        QString text;
        QString info;
        QStringList buttons; // title per button, in the order given
        QList<QMessageBox::ButtonRole> roles;
        QList<QKeySequence> shortcuts;
        QString defaultButton;
        bool modal = false;
        QStringList richLabels; // texts of the box's labels that would render as markup
    };

    // A label renders its text as markup when told to, or when left to guess and the text looks
    // like markup.
    static QStringList richLabels(const QMessageBox* box)
    {
        // The search covers nested children too, so labels that Qt itself puts inside the box are
        // tested along with the main text.
        QStringList rich;
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                rich.append(label->text());
        return rich;
    }

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("destructiveFirst");
        QTest::addColumn<QString>("press"); // a button's title, "Return" or "Escape"
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("info");

        const QStringList force = {"Force Unmount", "Cancel"};
        const QString title = QStringLiteral("Couldn't unmount Alpha");
        const QString info = QStringLiteral("• Alpha — in use by Resolve");
        QTest::newRow("destructive first button")
            << force << true << "Force Unmount" << 0 << "Cancel" << title << info;
        QTest::newRow("second button")
            << force << true << "Cancel" << 1 << "Cancel" << title << info;
        QTest::newRow("escape declines")
            << force << true << "Escape" << 1 << "Cancel" << title << info;
        // Return pressed for something else must not erase, force or power down.
        QTest::newRow("return declines a destructive question")
            << force << true << "Return" << 1 << "Cancel" << title << info;
        QTest::newRow("return takes a plain question's first answer")
            << QStringList{"Mount", "Keep Unmounted"} << false << "Return" << 0 << "Mount" << title
            << info;
        QTest::newRow("plain question")
            << QStringList{"Eject", "Cancel"} << false << "Eject" << 0 << "Eject" << title << info;
        // An empty list asks for a plain message: the box is expected to supply a single OK button
        // whose answer is 0.
        QTest::newRow("message: one OK button")
            << QStringList{} << false << "OK" << 0 << "OK" << title << info;
        // Names from volume labels that look like markup show as typed.
        QTest::newRow("names that look like markup")
            << QStringList{} << false << "OK" << 0 << "OK"
            << "<b>A<br>B</b>"
            << "<img src=\"/tmp/x.png\">: Device is locked\n<a href=\"x\">C</a>: Busy";
    }

    void answers()
    {
        QFETCH(QStringList, buttons);
        QFETCH(bool, destructiveFirst);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QFETCH(QString, defaultButton);
        QFETCH(QString, title);
        QFETCH(QString, info);

        QList<Alerts::Button> given;
        // Just the first button can be destructive, because the list is still empty only while
        // that one is being built: Force Unmount gets true and Cancel false.
        for (const QString& title : buttons)
            given.append({title, destructiveFirst && given.isEmpty()});

        Seen seen;
        bool answered = false;
        QTimer::singleShot(0, this, [&] {
            // With no modal message box up, the flag stays false and the first check after the
            // call fails.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.text = box->text();
            seen.info = box->informativeText();
            seen.modal = box->isModal();
            seen.richLabels = richLabels(box);
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QAbstractButton* target = nullptr;
            const QStringList order = buttons.isEmpty() ? QStringList{"OK"} : buttons;
            // Going by the expected titles puts the record in the order given, whatever order the
            // box lays its buttons out in, and a title with no button leaves a gap that the later
            // comparison catches.
            for (const QString& title : order) {
                for (QAbstractButton* b : box->buttons()) {
                    // The text may carry an ampersand for the mnemonic. text() returns a copy, so
                    // the button keeps its own.
                    if (b->text().remove(u'&') != title)
                        continue;
                    seen.buttons << title;
                    seen.roles << box->buttonRole(b);
                    seen.shortcuts << b->shortcut();
                    if (title == press)
                        target = b;
                }
            }
            answered = true;
            // Keys go to the box rather than to a button, so its own choice of escape and default
            // button decides the answer; a title is clicked directly.
            if (press == "Escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (press == "Return")
                QTest::keyClick(box, Qt::Key_Return);
            else if (target)
                target->click();
        });
        MessageBoxAlerts alerts;
        const int result = alerts.run(title, info, given);

        QVERIFY(answered);
        QCOMPARE(result, answer);
        QCOMPARE(seen.text, title);
        QCOMPARE(seen.info, info);
        QVERIFY(seen.modal);
        QVERIFY2(seen.richLabels.isEmpty(), qPrintable(seen.richLabels.join(u'|')));
        const QStringList expected = buttons.isEmpty() ? QStringList{"OK"} : buttons;
        QCOMPARE(seen.buttons, expected);
        QCOMPARE(seen.defaultButton.remove(u'&'), defaultButton);
        if (destructiveFirst) {
            // The role list follows the given order, so its first entry belongs to the destructive
            // button; the title comparison above has already shown that the list is not empty.
            QCOMPARE(seen.roles.first(), QMessageBox::DestructiveRole);
            // Its own key instead of Return: Alt and its first letter.
            QCOMPARE(seen.shortcuts.first(),
                     QKeySequence(Qt::ALT | Qt::Key(expected.first().at(0).unicode())));
        }
        // Starts at 1 when the first button is meant to be destructive and at 0 otherwise, so a
        // plain question may have no destructive button at all.
        for (qsizetype i = destructiveFirst ? 1 : 0; i < seen.roles.size(); ++i)
            QVERIFY(seen.roles[i] != QMessageBox::DestructiveRole);
    }
};

QTEST_MAIN(TestMessageBoxAlerts)
#include "tst_messageboxalerts.moc"
