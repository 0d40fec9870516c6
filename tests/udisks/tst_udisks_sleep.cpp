#include "GroupProcess.h"
#include "LiveDrives.h"
#include "TestBed.h"
#include "actions/SleepGuard.h"
#include "platform/LogindSleep.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QTest>

// Sleep and wake against a real UDisks2 with loop drives and dbusmock's logind on the test
// bed's system bus: the inhibitor held, the volumes put away when logind announces sleep (one
// held busy by an open file stays), the inhibitor let go, and after wake the same volumes back
// but for a drive unplugged meanwhile.
class TestUDisksSleep : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    GroupProcess* logind = nullptr;
    LiveDrives* live = nullptr;
    LogindSleep* sleep = nullptr;
    SleepGuard* guard = nullptr;
    QString charlie; // the loop device of the drive unplugged during sleep

    static QDBusConnection system() { return QDBusConnection::systemBus(); }

    static int inhibitors()
    {
        const QDBusMessage list =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors");
        const QDBusMessage reply = system().call(list);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return -1;
        const QDBusArgument entries = reply.arguments().first().value<QDBusArgument>();
        int count = 0;
        entries.beginArray();
        while (!entries.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            entries.beginStructure();
            entries >> what >> who >> why >> mode >> uid >> pid;
            entries.endStructure();
            if (who == QLatin1String("Berthline") && what == QLatin1String("sleep") &&
                mode == QLatin1String("delay"))
                ++count;
        }
        entries.endArray();
        return count;
    }

    static bool announce(bool sleeping)
    {
        QDBusMessage emit =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.DBus.Mock", "EmitSignal");
        emit << QStringLiteral("org.freedesktop.login1.Manager")
             << QStringLiteral("PrepareForSleep") << QStringLiteral("b") << QVariantList{sleeping};
        return system().call(emit).type() == QDBusMessage::ReplyMessage;
    }

    QString mountPointOf(const QString& name) const
    {
        const std::optional<Drive> drive = live->named(name);
        return drive ? TestBed::mountPointOf(drive->bsdName) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        QVERIFY(!bed->addDisk({"ext4:Alpha:16"}).isEmpty());
        QVERIFY(!bed->addDisk({"ext4:Bravo:16"}).isEmpty());
        charlie = bed->addDisk({"ext4:Charlie:16"});
        QVERIFY(!charlie.isEmpty());

        logind = new GroupProcess;
        logind->process().setStandardOutputFile(QProcess::nullDevice());
        logind->process().setStandardErrorFile(bed->work() + "/logind.log");
        QVERIFY(logind->start("/usr/bin/python3",
                              {"-m", "dbusmock", "--system", "--template", "logind"},
                              QProcessEnvironment::systemEnvironment()));
        QTRY_VERIFY_WITH_TIMEOUT(
            system().interface()->isServiceRegistered("org.freedesktop.login1"), 15000);

        live = new LiveDrives; // mounts the drives present at start: "mount normally"
        sleep = new LogindSleep(system());
        guard = new SleepGuard(*sleep, live->manager, live->store, live->scheduler, live->notifier);
        QVERIFY(live->engine.start());
        sleep->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            live->mounted("Alpha") && live->mounted("Bravo") && live->mounted("Charlie"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 1, 5000);
    }

    void cleanupTestCase()
    {
        delete guard;
        delete sleep;
        delete live;
        delete logind;
        delete bed;
    }

    void sleepAndWake()
    {
        // A file open on Bravo keeps it busy through the sleep.
        QFile busy(mountPointOf("Bravo") + "/open.txt");
        QVERIFY(busy.open(QIODevice::WriteOnly));

        QVERIFY(announce(true));
        QTRY_VERIFY_WITH_TIMEOUT(
            mountPointOf("Alpha").isEmpty() && mountPointOf("Charlie").isEmpty(), 10000);
        // Let go of well within logind's five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 0, 4500);
        QVERIFY(!mountPointOf("Bravo").isEmpty());
        busy.close();

        // Unplugged while the machine slept.
        QVERIFY(!bed->run("remove-disk", {charlie}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Charlie"), 10000);

        QVERIFY(announce(false));
        QTRY_VERIFY_WITH_TIMEOUT(!mountPointOf("Alpha").isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(live->notifier.posted.size(), 1, 5000);
        QVERIFY2(live->notifier.posted[0].second.contains("Bravo"),
                 qPrintable(live->notifier.posted[0].second));
        QVERIFY(!live->notifier.posted[0].second.contains("Charlie"));
        QVERIFY(!mountPointOf("Bravo").isEmpty()); // never unmounted, nothing to do
    }
};

QTEST_GUILESS_MAIN(TestUDisksSleep)
#include "tst_udisks_sleep.moc"
