#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "TestBed.h"
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The engine as the application builds it over the test bed's UDisks2, with a state folder and
// a Volumes folder in a home of its own (never the real one).
struct VolumesLive {
    QTemporaryDir home;
    SystemScheduler scheduler;
    UDisks2Service service;
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    Background background{scheduler};
    Engine engine{
        {scheduler,
         background,
         service,
         std::make_unique<ScriptedShares>(),
         [](const QString&, quint16, double, ShareManager::ProbeCompletion done) { done(false); },
         alerts,
         notifier,
         workspace,
         home.filePath("config"),
         nullptr,
         &VolumeSpace::read,
         {},
         nullptr,
         {},
         home.filePath("xdg-state/Berthline")}};

    QString folder() const { return home.filePath("Volumes"); }
    QString link(const QString& name) const { return QDir(folder()).filePath(name); }

    std::optional<Drive> onDevice(const QString& bsdName) const
    {
        for (const Drive& drive : engine.disks.drives())
            if (drive.bsdName == bsdName)
                return drive;
        return std::nullopt;
    }
    QString mountPoint(const QString& bsdName) const
    {
        const std::optional<Drive> drive = onDevice(bsdName);
        return drive && drive->mountURL ? drive->mountURL->toLocalFile() : QString();
    }
    QString stablePath(const QString& bsdName) const
    {
        const std::optional<Drive> drive = onDevice(bsdName);
        return drive ? engine.volumes->stablePath(drive->id).value_or(QString()) : QString();
    }
    // Where the link `name` points, empty when there is no link of that name.
    QString target(const QString& name) const { return QFileInfo(link(name)).symLinkTarget(); }

    // The mount-point field of `berthline --list` (with `--stable` when asked) for the volume on
    // `bsdName`, as a script reads it, with this home's state folder.
    QString listed(const QString& bsdName, bool stable) const
    {
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", home.filePath("xdg-state"));
        list.setProcessEnvironment(env);
        QStringList arguments{"--list"};
        if (stable)
            arguments << "--stable";
        list.start(QStringLiteral(BERTHLINE_BINARY), arguments);
        if (!list.waitForFinished(10000) || list.exitCode() != 0)
            return QStringLiteral("(failed)");
        for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 6 && fields[1] == bsdName)
                return fields[4];
        }
        return {};
    }

    void listFolder() const
    {
        QProcess ls;
        ls.start("ls", {"-l", folder()});
        ls.waitForFinished();
        qInfo().noquote() << "ls -l" << folder() << "\n" << ls.readAllStandardOutput();
    }
};

} // namespace

// The Volumes folder over drives that the real UDisks2 mounts: two of the same label, plugged
// out and in again in the other order, and a folder of the user's in the way.
class TestUDisksVolumes : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    VolumesLive* live = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        live = new VolumesLive;
        AppConfig config = live->engine.store.config();
        config.volumesFolder = live->folder();
        live->engine.store.setConfig(config);
        QVERIFY(live->engine.start());
        QVERIFY(QTest::qWaitFor([&] { return live->engine.disks.hasFirstList(); },
                                int(DiskManager::initialScanWindow.count()) + 2000));
    }

    void cleanupTestCase()
    {
        delete live;
        delete bed;
    }

    void sameLabelDrivesKeepTheirNames()
    {
        const QString a = bed->addDisk({"ext4:Rushes:16"});
        QVERIFY(!a.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!live->mountPoint(a + "p1").isEmpty(), 15000);
        const QString b = bed->addDisk({"ext4:Rushes:16"});
        QVERIFY(!b.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!live->mountPoint(b + "p1").isEmpty(), 15000);
        // The system tells them apart by a number on the label; the folder by the order seen.
        QCOMPARE_NE(live->mountPoint(a + "p1"), live->mountPoint(b + "p1"));
        QTRY_COMPARE_WITH_TIMEOUT(live->stablePath(a + "p1"), live->link("Rushes"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(live->stablePath(b + "p1"), live->link("Rushes 2"), 5000);
        QCOMPARE(live->target("Rushes"), live->mountPoint(a + "p1"));
        QCOMPARE(live->target("Rushes 2"), live->mountPoint(b + "p1"));
        QVERIFY(QFileInfo::exists(live->link("Rushes") + "/lost+found"));
        live->listFolder();
        QCOMPARE(live->listed(b + "p1", true), live->link("Rushes 2"));
        QCOMPARE(live->listed(b + "p1", false), live->mountPoint(b + "p1"));

        // Unmounted outside the program: its link goes, the other stays.
        QVERIFY(!bed->run("unmount", {a + "p1"}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(live->link("Rushes")).isSymLink(), 10000);
        QVERIFY(live->stablePath(a + "p1").isEmpty());
        QCOMPARE(live->target("Rushes 2"), live->mountPoint(b + "p1"));
        // UDisks2 takes its mount folder away a moment after the unmount.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/media/root/Rushes")), 10000);

        // Plugged out and in again, the second drive first: it now gets the plain mount folder
        // and the first the numbered one, but each keeps its name in the Volumes folder.
        // The kernel's mount table says when each is mounted again: the replugged loop may have
        // its old name, under which the program may still list the drive as it was.
        const QString b2 = bed->run("replug", {b});
        QVERIFY(!b2.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(b2 + "p1").isEmpty(), 15000);
        const QString a2 = bed->run("replug", {a});
        QVERIFY(!a2.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(a2 + "p1").isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(live->mountPoint(a2 + "p1"), TestBed::mountPointOf(a2 + "p1"),
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(live->mountPoint(b2 + "p1"), TestBed::mountPointOf(b2 + "p1"),
                                  5000);
        QCOMPARE(live->mountPoint(b2 + "p1"), QStringLiteral("/media/root/Rushes"));
        QTRY_COMPARE_WITH_TIMEOUT(live->stablePath(a2 + "p1"), live->link("Rushes"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(live->stablePath(b2 + "p1"), live->link("Rushes 2"), 5000);
        QCOMPARE(live->target("Rushes"), live->mountPoint(a2 + "p1"));
        QCOMPARE(live->target("Rushes 2"), live->mountPoint(b2 + "p1"));
        live->listFolder();

        // Unmounted by the program: the link goes with the mount.
        std::optional<bool> done;
        live->engine.disks.unmount(*live->onDevice(b2 + "p1"), false,
                                   [&](const Outcome& outcome) { done = outcome.isDone(); });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 15000);
        QVERIFY(*done);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(live->link("Rushes 2")).isSymLink(), 10000);
        QCOMPARE(live->target("Rushes"), live->mountPoint(a2 + "p1"));
        QVERIFY(live->notifier.posted.isEmpty());
        QVERIFY(!bed->run("remove-disk", {a2}).isNull());
        QVERIFY(!bed->run("remove-disk", {b2}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(live->link("Rushes")).isSymLink(), 10000);
    }

    void theUsersFolderIsLeftAlone()
    {
        QVERIFY(QDir().mkpath(live->link("Clip") + "/Project"));
        QFile note(live->link("Clip") + "/Project/notes.txt");
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("scene 4");
        note.close();

        const QString disk = bed->addDisk({"ext4:Clip:16"});
        QVERIFY(!disk.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!live->mountPoint(disk + "p1").isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(live->stablePath(disk + "p1"), live->link("Clip 2"), 5000);
        QCOMPARE(live->target("Clip 2"), live->mountPoint(disk + "p1"));
        const QFileInfo theirs(live->link("Clip"));
        QVERIFY(theirs.isDir() && !theirs.isSymLink());
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(), QByteArray("scene 4"));
        live->listFolder();
        QVERIFY(!bed->run("remove-disk", {disk}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(live->link("Clip 2")).isSymLink(), 10000);
        QVERIFY(QFileInfo(live->link("Clip") + "/Project/notes.txt").isFile());
    }
};

QTEST_GUILESS_MAIN(TestUDisksVolumes)
#include "tst_udisks_volumes.moc"
