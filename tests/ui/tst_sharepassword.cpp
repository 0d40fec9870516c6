#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ShareBed.h"
#include "app/Engine.h"
#include "network/GioShareService.h"
#include "network/TcpProbe.h"
#include "platform/MessageBoxAlerts.h"
#include "platform/SystemScheduler.h"
#include "ui/PasswordDialog.h"
#include "ui/settings/NetworkTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// A share that needs a password, mounted from the Network tab on the loopback Samba server with
// GVfs in a session of its own (tests/support/sharebed.sh): the real password window answered
// as a user would, and the real message boxes, read and closed as they come.
namespace
{

// Far above a loopback mount (well under a second), so that a hang fails instead of stalling.
constexpr int timeoutMs = 30000;

// The bed this test runs in.
const ShareBed bed;

// What GVfs lists as mounted in this session.
QString gioMounts()
{
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("-l")});
    if (!gio.waitForFinished(10000))
        return QStringLiteral("(gio mount -l did not finish)");
    return QString::fromUtf8(gio.readAllStandardOutput());
}

QPushButton* buttonOf(QDialog* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// Each message box the program shows, as "title\ninformative text", closed by its last button
// as soon as it is up (the boxes run their own event loop, so a timer reads them).
struct ShownAlerts {
    QStringList texts;
    QTimer timer;

    ShownAlerts()
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget);
                    box && box->isVisible() && box->escapeButton()) {
                    texts.append(box->text() + u'\n' + box->informativeText());
                    box->escapeButton()->click();
                }
        });
        timer.start();
    }
};

} // namespace

class TestSharePassword : public QObject
{
    Q_OBJECT

    SystemScheduler scheduler;
    Background background{scheduler};
    FakeDiskService disks;
    MessageBoxAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    PasswordDialog passwords;
    QTemporaryDir configFolder;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<NetworkTab> tab;
    std::unique_ptr<ShownAlerts> shown;
    QString id; // the share's drive id

    template <typename T> T* child(const char* name)
    {
        T* found = tab->findChild<T*>(name);
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    bool mounted() { return engine->network.mounted().contains(id); }

    // Presses Mount and waits for the password window.
    QDialog* mountAndAsk()
    {
        auto* mount = child<QPushButton>("mount");
        if (mount->text() != QLatin1String("Mount") || !mount->isEnabled())
            return nullptr;
        QTest::mouseClick(mount, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return passwords.open().size() == 1; }, timeoutMs))
            return nullptr;
        return passwords.open().first();
    }

    // Types as the user does into the window and presses Connect.
    void answer(QDialog* dialog, const QString& user, const QString& password)
    {
        auto* userField = dialog->findChild<QLineEdit*>("user");
        userField->setFocus();
        userField->selectAll();
        QTest::keyClick(userField, Qt::Key_Backspace);
        QTest::keyClicks(userField, user);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("password"), password);
        // Nothing goes to a keyring from a test.
        QVERIFY(!dialog->findChild<QCheckBox*>("remember")->isChecked());
        QPushButton* connectButton = buttonOf(dialog, QStringLiteral("Connect"));
        QVERIFY(connectButton);
        QTest::mouseClick(connectButton, Qt::LeftButton);
    }

    // Waits until the mount has given its answer: the button is back, and any alert shown.
    void waitForTheEnd(int alertsBefore, bool alertExpected)
    {
        QTRY_VERIFY_WITH_TIMEOUT(engine->actions.inFlight().isEmpty(), timeoutMs);
        if (alertExpected)
            QTRY_VERIFY_WITH_TIMEOUT(shown->texts.size() > alertsBefore, timeoutMs);
        QTRY_VERIFY(child<QPushButton>("mount")->isEnabled());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = bed.skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY(configFolder.isValid());
        auto service = std::make_unique<GioShareService>(background);
        service->setPasswordPrompt(&passwords);
        engine = std::make_unique<Engine>(Engine::Adaptors{
            scheduler, background, disks, std::move(service), TcpProbe::prober(scheduler), alerts,
            notifier, workspace, configFolder.path()});
        QVERIFY(engine->start());
        disks.enumerate();

        // As the user leaves it: no user name stored, so the window asks for one.
        AppConfig config = engine->store.config();
        NetworkShare share;
        share.name = QStringLiteral("Media");
        share.url = bed.address(bed.userShare());
        config.shares.append(share);
        engine->store.setConfig(config);
        id = share.driveID();
        QFile hello(bed.sharesFolder() + "/media/hello.txt");
        QVERIFY(hello.open(QIODevice::WriteOnly));
        hello.write("hello from the server\n");
        hello.close();

        tab = std::make_unique<NetworkTab>(engine->state, engine->store, engine->network,
                                           engine->commands);
        tab->show();
        child<QListWidget>("sharesList")->item(0)->setSelected(true);
        QTRY_VERIFY(engine->disks.drive(id).has_value());
        QTRY_VERIFY(child<QPushButton>("mount")->isEnabled());
        shown = std::make_unique<ShownAlerts>();
    }

    void cleanup()
    {
        // Whatever a failed step left open goes, so the next starts from a closed window.
        for (QDialog* dialog : passwords.open())
            dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(engine->actions.inFlight().isEmpty(), timeoutMs);
        if (mounted()) {
            QTest::mouseClick(child<QPushButton>("mount"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!mounted(), timeoutMs);
        }
        shown->texts.clear();
    }

    void cleanupTestCase()
    {
        tab.reset();
        shown.reset();
        engine.reset();
    }

    // The user name and password typed into the window mount the share: GVfs lists it, its
    // files read, the tab says where; Unmount takes it away again.
    void connectMounts()
    {
        QDialog* dialog = mountAndAsk();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Connect to Media");
        answer(dialog, bed.user(), bed.password());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(mounted(), timeoutMs);
        waitForTheEnd(0, false);

        const QString folder = engine->network.mounted().value(id).toLocalFile();
        QFile seen(folder + "/hello.txt");
        QVERIFY2(seen.open(QIODevice::ReadOnly), qPrintable(folder));
        QCOMPARE(seen.readAll(), QByteArray("hello from the server\n"));
        seen.close(); // an open file would keep the share busy
        const QString listed = gioMounts();
        QVERIFY2(listed.contains("smb://" + bed.host()), qPrintable(listed));
        QCOMPARE(child<QLabel>("mountedAt")->text(), "Mounted at " + folder);
        QCOMPARE(child<QPushButton>("mount")->text(), "Unmount");
        QVERIFY(passwords.open().isEmpty());
        QCOMPARE(shown->texts, QStringList());

        QTest::mouseClick(child<QPushButton>("mount"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!mounted(), timeoutMs);
        QTRY_COMPARE(child<QPushButton>("mount")->text(), "Mount");
        QVERIFY(!gioMounts().contains("smb://"));
    }

    // A refused password is asked again, saying so; refused twice, the mount ends with the
    // server's answer in an alert and nothing is mounted.
    void wrongPassword()
    {
        QDialog* first = mountAndAsk();
        QVERIFY(first);
        answer(first, bed.user(), QStringLiteral("not the password"));
        // Asked again, in a new window (the first may have been freed for it: not compared).
        const auto heading = [this] {
            const QList<QDialog*> open = passwords.open();
            return open.size() == 1 ? open.first()->findChild<QLabel*>()->text() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(heading(), "The password was not accepted. Try again.",
                                  timeoutMs);
        QDialog* again = passwords.open().first();
        QVERIFY(!mounted());
        QVERIFY(!gioMounts().contains("smb://"));

        answer(again, bed.user(), QStringLiteral("still not it"));
        waitForTheEnd(0, true);
        QCOMPARE(shown->texts,
                 QStringList{"Some drives didn't mount\nMedia: Authentication failed."});
        QVERIFY(!mounted());
        QVERIFY(!gioMounts().contains("smb://"));
        QVERIFY(passwords.open().isEmpty());
        QCOMPARE(child<QPushButton>("mount")->text(), "Mount");
    }

    // Cancel in the window ends the mount: nothing mounted and no window left asking.
    void cancel()
    {
        QDialog* dialog = mountAndAsk();
        QVERIFY(dialog);
        QPushButton* cancelButton = buttonOf(dialog, QStringLiteral("Cancel"));
        QVERIFY(cancelButton);
        QTest::mouseClick(cancelButton, Qt::LeftButton);
        waitForTheEnd(0, true);
        QCOMPARE(shown->texts, QStringList{"Some drives didn't mount\nMedia: Cancelled."});
        QVERIFY(!mounted());
        QVERIFY(!gioMounts().contains("smb://"));
        QVERIFY(passwords.open().isEmpty());
        QCOMPARE(child<QPushButton>("mount")->text(), "Mount");
    }
};

QTEST_MAIN(TestSharePassword)
#include "tst_sharepassword.moc"
