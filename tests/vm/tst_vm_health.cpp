#include "VmBed.h"
#include "VmLive.h"
#include "app/UrlCommands.h"
#include "settings/DriveRows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <csignal>

namespace
{
const QString sataById = QStringLiteral("/dev/disk/by-id/ata-Berthline_SATA_BERTHLINE-SATA0");
const QString sataDrive =
    QStringLiteral("/org/freedesktop/UDisks2/drives/Berthline_SATA_BERTHLINE_SATA0");

// One property of the SATA disk's Drive.Ata, as busctl prints it without its type ("t 0": "0").
QString ataProperty(const QString& name)
{
    const QString out =
        VmBed::run("busctl", {"--system", "get-property", "org.freedesktop.UDisks2", sataDrive,
                              "org.freedesktop.UDisks2.Drive.Ata", name});
    return out.trimmed().section(u' ', 1);
}
// Makes the first records of an NTFS volume's $MFTMirr differ from its $MFT, as a write cut
// short leaves them: one byte of the mirror's copy of record 1, inside its first attribute.
// False, with nothing written, while the partition cannot be read yet (the kernel may still be
// reading the new disk's partition table again when udisksd already reports the volume).
bool spoilMftMirror(const QString& device)
{
    QFile volume(device);
    if (!volume.open(QIODevice::ReadWrite)) {
        qWarning() << "cannot open" << device << volume.errorString();
        return false;
    }
    const QByteArray boot = volume.read(512);
    if (boot.size() != 512 || boot.mid(3, 4) != "NTFS") {
        qWarning() << device << "holds no NTFS boot sector:" << boot.left(16).toHex();
        return false;
    }
    const auto le16 = [](const QByteArray& b, int at) {
        return qFromLittleEndian<quint16>(b.constData() + at);
    };
    const qint64 cluster = qint64(le16(boot, 0x0B)) * quint8(boot.at(0x0D));
    const qint64 mirror = qFromLittleEndian<qint64>(boot.constData() + 0x38) * cluster;
    const qint64 record = mirror + 1024;
    if (!volume.seek(record))
        return false;
    QByteArray copy = volume.read(1024);
    if (copy.size() != 1024 || !copy.startsWith("FILE")) {
        qWarning() << "no mirror record at" << record << "of" << device << copy.left(8).toHex();
        return false;
    }
    const int firstAttribute = le16(copy, 0x14);
    copy[firstAttribute + 0x20] = char(copy.at(firstAttribute + 0x20) ^ 0x01);
    if (!volume.seek(record) || volume.write(copy) != copy.size() || !volume.flush())
        return false;
    volume.close();
    return true;
}
} // namespace

// A drive's health as the guest's udisksd holds it, on an emulated SATA disk, and a refusal
// answered to a script (`berthline --wait`): the engine as the application builds it.
class TestVmHealth : public QObject
{
    Q_OBJECT

    VmBed bed;
    VmLive* live = nullptr;
    QElapsedTimer clock;

    // Mounts or unmounts the SATA disk's volume as a click would, and waits for the outcome.
    bool mountOrUnmount(bool mount)
    {
        const std::optional<Drive> drive = live->named("SataMedia");
        if (!drive)
            return false;
        bool done = false;
        const auto finished = [&](const QList<Drive>&) { done = true; };
        if (mount)
            live->engine.actions.mountBatch({*drive}, finished);
        else
            live->engine.actions.unmountBatch({*drive}, finished);
        return QTest::qWaitFor([&] { return done && live->mounted("SataMedia") == mount; }, 30000);
    }

    struct Waited {
        bool finished = false;
        int status = -1;
        QString standardError;
    };

    // Runs `berthline --wait URL` as a script does: a session bus of its own, a home of its own,
    // no display. `--wait` starts an instance in the background, which would go on mounting the
    // next cases' drives by its own policy: it is ended here, by its process id. Its standard
    // error also carries the private bus's log lines.
    Waited runWaited(const QString& url)
    {
        const QString scriptHome = live->home.filePath("script-home");
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", scriptHome);
        env.insert("XDG_CONFIG_HOME", scriptHome + "/config");
        env.insert("XDG_STATE_HOME", scriptHome + "/state");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        script.setProcessEnvironment(env);
        script.start("dbus-run-session", {"--", QStringLiteral(BERTHLINE_BINARY), "--wait", url});
        script.closeWriteChannel();
        Waited waited;
        waited.finished = script.waitForFinished(90000);
        waited.status = script.exitCode();
        waited.standardError = QString::fromUtf8(script.readAllStandardError());
        endInstancesOf(scriptHome);
        return waited;
    }

    // The program's instances running with `home` as their HOME.
    static void endInstancesOf(const QString& home)
    {
        const QByteArray marker = "HOME=" + home.toLocal8Bit();
        QList<qint64> ended;
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile command("/proc/" + entry + "/cmdline");
            QFile environment("/proc/" + entry + "/environ");
            if (!command.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> arguments = command.readAll().split('\0');
            if (arguments.isEmpty() || arguments.first() != BERTHLINE_BINARY)
                continue;
            if (!environment.readAll().split('\0').contains(marker))
                continue;
            ::kill(pid_t(pid), SIGTERM);
            ended.append(pid);
        }
        for (const qint64 pid : ended)
            if (!QTest::qWaitFor(
                    [pid] {
                        return !QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) ||
                               QFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).size() == 0;
                    },
                    5000))
                ::kill(pid_t(pid), SIGKILL);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        live = new VmLive;
        QVERIFY(live->startPastInitialScan());
    }
    void init()
    {
        clock.start();
        live->notifier.posted.clear();
        live->alerts.shown.clear();
        live->setDefaultPolicy(MountPolicy::mountNormally);
    }
    void cleanup() { qInfo("case took %lld ms", clock.elapsed()); }
    void cleanupTestCase() { delete live; }

    // A healthy SATA disk, made external for this test the way a udev rule marks a dock's disk
    // (UDISKS_SYSTEM=0): udisksd offers Drive.Ata once the disk gives descriptor-format sense.
    // Until udisksd has read its SMART data, nothing is said; once it has (udisksd's own
    // refresh, asked for here by the test in udisksd's place), the drive is good: no notice, no
    // health words in the Drives tab. Berthline itself never asks for a reading.
    void healthySataDiskIsNotAnnounced()
    {
        QVERIFY2(QFileInfo::exists(sataById), "the bed's SATA disk is missing");
        const QString disk = QFileInfo(QFileInfo(sataById).symLinkTarget()).fileName();
        QVERIFY(!VmBed::run("mkfs.ext4", {"-q", "-L", "SataMedia", "/dev/" + disk}).isNull());
        QVERIFY(!VmBed::run("sdparm", {"--set=D_SENSE=1", "/dev/" + disk}).isNull());
        QVERIFY(!VmBed::run("sh", {"-c", "mkdir -p /run/udev/rules.d && echo "
                                         "'SUBSYSTEM==\"block\", "
                                         "ENV{ID_SERIAL_SHORT}==\"BERTHLINE-SATA0\", "
                                         "ENV{UDISKS_SYSTEM}=\"0\"' > "
                                         "/run/udev/rules.d/90-external-sata.rules"})
                     .isNull());
        VmBed::run("udevadm", {"control", "--reload"});
        VmBed::run("udevadm", {"trigger", "--action=change", "--sysname-match=" + disk});
        VmBed::run("udevadm", {"settle"});

        // Listed like any external drive, and mounted on a click; no reading yet.
        QTRY_VERIFY_WITH_TIMEOUT(live->named("SataMedia"), 30000);
        QVERIFY(mountOrUnmount(true));
        QCOMPARE(ataProperty("SmartSupported"), QStringLiteral("true"));
        QCOMPARE(ataProperty("SmartUpdated"), QStringLiteral("0"));
        QCOMPARE(live->named("SataMedia")->health, Drive::Health::unknown);

        QVERIFY(!VmBed::run("busctl",
                            {"--system", "call", "org.freedesktop.UDisks2", sataDrive,
                             "org.freedesktop.UDisks2.Drive.Ata", "SmartUpdate", "a{sv}", "0"})
                     .isNull());
        const QString updated = ataProperty("SmartUpdated");
        QVERIFY(updated.toULongLong() > 0);
        // QEMU's disk counts no reallocated sectors: good, and UDisks2 says so.
        qInfo() << "udisksd: SmartFailing" << ataProperty("SmartFailing") << "SmartNumBadSectors"
                << ataProperty("SmartNumBadSectors");
        QCOMPARE(ataProperty("SmartFailing"), QStringLiteral("false"));
        QCOMPARE(ataProperty("SmartNumBadSectors"), QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(live->named("SataMedia")->health, Drive::Health::good, 10000);

        // The Drives tab's line for it.
        const QList<DriveRow> rows = DriveRows::rows(live->engine.state.snapshot());
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [](const DriveRow& r) { return r.name == "SataMedia"; });
        QVERIFY(row != rows.cend());
        qInfo() << "Drives tab:" << row->subtitle;
        QVERIFY(row->subtitle.contains("Mounted"));
        QVERIFY(!row->subtitle.contains("Failing"));
        QVERIFY(!row->subtitle.contains("bad sectors"));
        for (const auto& [title, body] : live->notifier.posted)
            QVERIFY2(!title.contains("is failing"), qPrintable(title));

        // Unmounted and mounted again: the engine reads what udisksd holds, no new reading.
        QVERIFY(mountOrUnmount(false));
        QVERIFY(mountOrUnmount(true));
        QCOMPARE(ataProperty("SmartUpdated"), updated);
        QCOMPARE(live->named("SataMedia")->health, Drive::Health::good);
    }

    // `berthline --wait berthline://mount/<name>` on an APFS volume, which no Linux driver
    // opens: the worded text goes to the caller, nothing is shown or asked, and the status is 1;
    // first through the engine's URL commands, then through the program itself.
    void waitedMountOfApfsIsRefusedInWords()
    {
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(bed.makeImage("mac", {{"apfs", "", 32}}));
        const QString disk = bed.plug("mac");
        QVERIFY(!disk.isEmpty());
        const QString name = disk + "1";
        QTRY_VERIFY_WITH_TIMEOUT(live->named(name), 30000);

        UrlCommands urls(live->engine.actions, live->engine.state, live->engine.commands,
                         live->scheduler, live->capturing);
        urls.setReady();
        std::optional<int> status;
        QStringList texts;
        urls.run({"berthline://mount/" + name}, [&](int code, const QStringList& alerts) {
            status = code;
            texts = alerts;
        });
        QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), 30000);
        QCOMPARE(*status, int(UrlCommands::failed));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith("Linux can't open \u201c" + name + "\u201d\n"),
                 qPrintable(texts.first()));
        QVERIFY2(texts.first().contains("formatted as APFS"), qPrintable(texts.first()));
        QVERIFY(live->alerts.shown.isEmpty());
        QVERIFY(!live->mounted(name));

        // The same through the program itself, as a script runs it.
        const Waited script = runWaited("berthline://mount/" + name);
        QVERIFY2(script.finished, "berthline --wait did not end within 90 s");
        const QString standardError = script.standardError;
        qInfo().noquote() << "berthline --wait said:" << standardError;
        QCOMPARE(script.status, 1);
        QVERIFY2(standardError.contains("Linux can't open \u201c" + name + "\u201d\n"),
                 qPrintable(standardError));
        QVERIFY2(standardError.contains("formatted as APFS"), qPrintable(standardError));
        QVERIFY(!live->mounted(name));

        QVERIFY(bed.unplug("mac"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
    }

    // An ext4 volume made with an optional feature this kernel lacks (a read-only-compatible
    // bit it does not know): the kernel refuses to open it for writing ("couldn't mount RDWR
    // because of unsupported optional features") and opens it read-only. A script gets the
    // words and status 1, and nothing is mounted; plugged in, the policy's mount asks, and Open
    // Read-Only opens it read-only.
    void newerExt4IsOfferedReadOnly()
    {
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(bed.makeImage("newer", {{"ext4", "Newer", 32}}));
        const QString disk = bed.plug("newer");
        QVERIFY(!disk.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Newer"), 30000);
        const QString partition = "/dev/" + live->named("Newer")->bsdName;
        // s_feature_ro_compat, at 0x64 in the superblock 1024 bytes in; debugfs writes it back
        // with the superblock's checksum.
        QFile device(partition);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(device.seek(1024 + 0x64));
        const QByteArray field = device.read(4);
        device.close();
        QCOMPARE(field.size(), 4);
        const quint32 roCompat = qFromLittleEndian<quint32>(field.constData()) | 0x20000000u;
        QVERIFY(!VmBed::run("debugfs",
                            {"-w", "-R", QStringLiteral("ssv feature_ro_compat %1").arg(roCompat),
                             partition})
                     .isNull());
        const QString title = QStringLiteral("\u201cNewer\u201d can't be opened for writing");

        const Waited script = runWaited("berthline://mount/Newer");
        QVERIFY2(script.finished, "berthline --wait did not end within 90 s");
        const QString standardError = script.standardError;
        qInfo().noquote() << "berthline --wait said:" << standardError;
        QCOMPARE(script.status, 1);
        QVERIFY2(standardError.contains(title + "\n"), qPrintable(standardError));
        QVERIFY2(standardError.contains("Open it read-only"), qPrintable(standardError));
        QVERIFY2(standardError.contains("The system said:") &&
                     standardError.contains("bad superblock"),
                 qPrintable(standardError));
        QVERIFY(!live->mounted("Newer"));
        QVERIFY(live->alerts.shown.isEmpty());
        const QString kernelSaid = VmBed::run("dmesg", {});
        QVERIFY2(kernelSaid.contains("couldn't mount RDWR because of unsupported optional "
                                     "features (20000000)"),
                 qPrintable(kernelSaid.right(400)));

        // Plugged in again under "mount normally": the policy's mount asks; Open Read-Only.
        QVERIFY(bed.unplug("newer"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Newer"), 20000);
        live->setDefaultPolicy(MountPolicy::mountNormally);
        live->alerts.answers = {0};
        QVERIFY(!bed.plug("newer").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(live->alerts.shown.size(), 1, 30000);
        const FakeAlerts::Shown asked = live->alerts.shown.first();
        qInfo().noquote() << "asked:" << asked.title << "/" << asked.info << "/"
                          << asked.buttonTitles();
        QCOMPARE(asked.title, title);
        QCOMPARE(asked.buttonTitles(), QStringList({"Open Read-Only", "Cancel"}));
        QCOMPARE(asked.defaultTitle(), QStringLiteral("Open Read-Only"));
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Newer"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Newer")->readOnly, 10000);
        const QList<DriveRow> rows = DriveRows::rows(live->engine.state.snapshot());
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [](const DriveRow& r) { return r.name == "Newer"; });
        QVERIFY(row != rows.cend());
        qInfo() << "Drives tab:" << row->subtitle;
        QVERIFY(row->subtitle.contains("read-only"));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(live->notifier.posted.cbegin(), live->notifier.posted.cend(),
                        [](const auto& posted) {
                            return posted.first == "\u201cNewer\u201d opened read-only";
                        }),
            10000);

        bool unmounted = false;
        live->engine.actions.unmountBatch({*live->named("Newer")},
                                          [&](const QList<Drive>&) { unmounted = true; });
        QTRY_VERIFY_WITH_TIMEOUT(unmounted && !live->mounted("Newer"), 30000);
        QVERIFY(bed.unplug("newer"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Newer"), 20000);
    }

    // An NTFS volume ntfs-3g finds inconsistent (its $MFTMirr no longer matches its $MFT, as
    // after a write cut short): ntfs-3g refuses it, and udisksd, which asks for "ntfs3,ntfs",
    // answers "Filesystem type ntfs3,ntfs not configured in kernel". A script is told that it
    // needs checking; a click is offered Check and Repair…, which runs ntfsfix through udisksd,
    // and the volume then mounts read-write.
    void inconsistentNtfsIsCheckedAndRepaired()
    {
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(bed.makeImage("broken", {{"ntfs", "Broken", 64}}));
        QVERIFY(!bed.plug("broken").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Broken"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(live->repairs.canRepair("ntfs"), 20000);
        const QString partition = "/dev/" + live->named("Broken")->bsdName;
        VmBed::run("udevadm", {"settle"});
        // Once: a second call would put the byte back.
        QVERIFY(QTest::qWaitFor([&] { return spoilMftMirror(partition); }, 10000));
        QVERIFY(!VmBed::run("sync", {}).isNull());
        // Closed after writing, the partition is probed again by udev: wait until that is over.
        VmBed::run("udevadm", {"settle"});
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Broken"), 30000);
        const QString title = QStringLiteral("\u201cBroken\u201d needs checking");

        const Waited script = runWaited("berthline://mount/Broken");
        QVERIFY2(script.finished, "berthline --wait did not end within 90 s");
        const QString standardError = script.standardError;
        qInfo().noquote() << "berthline --wait said:" << standardError;
        QCOMPARE(script.status, 1);
        QVERIFY2(standardError.contains(title + "\n"), qPrintable(standardError));
        QVERIFY2(standardError.contains("Its NTFS file system was not closed properly"),
                 qPrintable(standardError));
        QVERIFY2(standardError.contains("Check and repair it here"), qPrintable(standardError));
        QVERIFY2(standardError.contains("not configured in kernel"), qPrintable(standardError));
        QVERIFY(!live->mounted("Broken"));
        QVERIFY(live->alerts.shown.isEmpty());

        // A click: the question, Check and Repair…, the result said, then mounted.
        live->alerts.answers = {0};
        bool done = false;
        live->engine.actions.mountBatch({*live->named("Broken")},
                                        [&](const QList<Drive>&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(live->alerts.shown.size(), 1, 30000);
        const FakeAlerts::Shown asked = live->alerts.shown.first();
        qInfo().noquote() << "asked:" << asked.title << "/" << asked.info << "/"
                          << asked.buttonTitles();
        QCOMPARE(asked.title, title);
        QCOMPARE(asked.buttonTitles(),
                 QStringList({"Check and Repair\u2026", "Open Read-Only", "Cancel"}));
        QVERIFY(asked.info.contains("Its NTFS file system was not closed properly"));
        QVERIFY(asked.info.contains("The system said: ") &&
                asked.info.contains("not configured in kernel"));
        const auto shown = [this] {
            QStringList lines;
            for (const FakeAlerts::Shown& alert : live->alerts.shown)
                lines.append(alert.title + " / " + alert.info);
            return lines.join(u'\n');
        };
        QTRY_VERIFY2_WITH_TIMEOUT(live->mounted("Broken"), qPrintable(shown()), 60000);
        QVERIFY(!live->named("Broken")->readOnly);
        for (const auto& [posted, body] : live->notifier.posted)
            qInfo().noquote() << "notified:" << posted << "/" << body;
        QVERIFY(std::any_of(
            live->notifier.posted.cbegin(), live->notifier.posted.cend(),
            [](const auto& posted) { return posted.first == "\u201cBroken\u201d was repaired"; }));
        QCOMPARE(live->alerts.shown.size(), 1);

        live->engine.actions.ejectBatch({*live->named("Broken")});
        QTRY_VERIFY_WITH_TIMEOUT(!live->mounted("Broken"), 30000);
        QVERIFY(bed.unplug("broken"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Broken"), 20000);
    }
};

QTEST_GUILESS_MAIN(TestVmHealth)
#include "tst_vm_health.moc"
