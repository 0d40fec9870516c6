#include "LiveDrives.h"
#include "VmBed.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

// USB disks on a real kernel: plugged in and pulled out through QEMU, seen by the guest's udev
// and udisksd, handled by the engine as the application builds it.
class TestVmUsbDrives : public QObject
{
    Q_OBJECT

    VmBed bed;
    LiveDrives* live = nullptr;
    QElapsedTimer clock;

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        live = new LiveDrives;
        QVERIFY(live->startPastInitialScan());
    }

    void init() { clock.start(); }
    void cleanup() { qInfo("case took %lld ms", clock.elapsed()); }

    void cleanupTestCase() { delete live; }

    // The "mount normally" policy mounts a stick at plug-in; pulled out while mounted, the
    // drive goes from the list and the engine carries on.
    void stickMountedAtPlugInAndPulledOut()
    {
        live->setDefaultPolicy(MountPolicy::mountNormally);
        QVERIFY(bed.makeImage("stick", {{"ext4", "Stick", 32}}));
        const QString disk = bed.plug("stick");
        QVERIFY(!disk.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Stick"), 20000);
        QCOMPARE(live->named("Stick")->physicalDisk, disk);
        QCOMPARE(live->named("Stick")->bsdName, disk + "1");

        QVERIFY(bed.unplug("stick"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Stick"), 20000);
        QVERIFY(!QFileInfo::exists("/sys/block/" + disk));
        // Alive: a new drive is still seen and mounted.
        QVERIFY(!bed.plug("stick").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Stick"), 20000);
        QVERIFY(bed.unplug("stick"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Stick"), 20000);
    }
};

QTEST_GUILESS_MAIN(TestVmUsbDrives)
#include "tst_vm_usbdrives.moc"
