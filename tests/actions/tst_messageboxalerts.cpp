#include "platform/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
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
        QString defaultButton;
        bool modal = false;
    };

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("destructiveFirst");
        QTest::addColumn<QString>("press"); // a button's title, or "Escape"
        QTest::addColumn<int>("answer");

        const QStringList force = {"Force Unmount", "Cancel"};
        QTest::newRow("destructive first button") << force << true << "Force Unmount" << 0;
        QTest::newRow("second button") << force << true << "Cancel" << 1;
        QTest::newRow("escape declines") << force << true << "Escape" << 1;
        QTest::newRow("plain question") << QStringList{"Eject", "Cancel"} << false << "Eject" << 0;
        QTest::newRow("message: one OK button") << QStringList{} << false << "OK" << 0;
    }

    void answers()
    {
        QFETCH(QStringList, buttons);
        QFETCH(bool, destructiveFirst);
        QFETCH(QString, press);
        QFETCH(int, answer);

        QList<Alerts::Button> given;
        for (const QString& title : buttons)
            given.append({title, destructiveFirst && given.isEmpty()});

        Seen seen;
        bool answered = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.text = box->text();
            seen.info = box->informativeText();
            seen.modal = box->isModal();
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QAbstractButton* target = nullptr;
            const QStringList order = buttons.isEmpty() ? QStringList{"OK"} : buttons;
            for (const QString& title : order) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text().remove(u'&') != title)
                        continue;
                    seen.buttons << title;
                    seen.roles << box->buttonRole(b);
                    if (title == press)
                        target = b;
                }
            }
            answered = true;
            if (press == "Escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (target)
                target->click();
        });
        MessageBoxAlerts alerts;
        const int result =
            alerts.run("Couldn't unmount Alpha", "• Alpha — in use by Resolve", given);

        QVERIFY(answered);
        QCOMPARE(result, answer);
        QCOMPARE(seen.text, QStringLiteral("Couldn't unmount Alpha"));
        QCOMPARE(seen.info, QStringLiteral("• Alpha — in use by Resolve"));
        QVERIFY(seen.modal);
        const QStringList expected = buttons.isEmpty() ? QStringList{"OK"} : buttons;
        QCOMPARE(seen.buttons, expected);
        QCOMPARE(seen.defaultButton.remove(u'&'), expected.first());
        if (destructiveFirst)
            QCOMPARE(seen.roles.first(), QMessageBox::DestructiveRole);
        for (qsizetype i = destructiveFirst ? 1 : 0; i < seen.roles.size(); ++i)
            QVERIFY(seen.roles[i] != QMessageBox::DestructiveRole);
    }
};

QTEST_MAIN(TestMessageBoxAlerts)
#include "tst_messageboxalerts.moc"
