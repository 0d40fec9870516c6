#include "ActionsBed.h"
#include "actions/MountRefusals.h"

#include <QTest>

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");

DiskError refusal(DiskError::Kind kind, const QString& text, const QString& type)
{
    return {kind, QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), text, type};
}

QStringList titles(const FakeNotifier& notifier)
{
    QStringList list;
    for (const auto& [title, body] : notifier.posted)
        list.append(title);
    return list;
}
} // namespace

class TestTroubles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedMountOffersReadOnly_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("readOnlyMount");
        QTest::newRow("open read-only") << 0 << true;
        QTest::newRow("cancel") << 1 << false;
    }
    void refusedMountOffersReadOnly()
    {
        QFETCH(int, answer);
        QFETCH(bool, readOnlyMount);
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.actions.mountBatch({rushes});
        bed.alerts.answers = {answer};
        bed.answer("sdb1", refusal(DiskError::Kind::hibernated,
                                   QStringLiteral("Windows is hibernated, refused to mount."),
                                   QStringLiteral("ntfs")));
        bed.settle();
        // One question, in words, with the raw text below; no "didn't mount" alert beside it.
        QCOMPARE(bed.alerts.shown.size(), 1);
        const FakeAlerts::Shown& shown = bed.alerts.shown.first();
        QCOMPARE(shown.title,
                 QStringLiteral("\u201cRushes\u201d was not shut down cleanly by Windows"));
        QVERIFY(shown.info.contains(
            QStringLiteral("The system said: Windows is hibernated, refused to mount.")));
        QCOMPARE(shown.buttonTitles(), (QStringList{MountRefusals::openReadOnly, "Cancel"}));
        // Nothing destructive is offered, so Return opens read-only.
        QCOMPARE(shown.defaultTitle(), MountRefusals::openReadOnly);
        const auto request = bed.request("sdb1");
        QCOMPARE(request.has_value(), readOnlyMount);
        if (!readOnlyMount)
            return;
        QVERIFY(request->readOnly);
        bed.answer("sdb1");
        bed.settle();
        const Drive mounted = *bed.disks.drive(rushes.id);
        QVERIFY(mounted.isMounted() && mounted.readOnly);
        QVERIFY(
            titles(bed.notifier).contains(QStringLiteral("\u201cRushes\u201d opened read-only")));
    }

    void waitingScriptGetsTheWordsAndNoQuestion()
    {
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.capturing.beginCapture();
        bed.engine.actions.mountBatch({rushes});
        bed.answer("sdb1", refusal(DiskError::Kind::unclean,
                                   QStringLiteral("volume is dirty and \"force\" flag is not set!"),
                                   QStringLiteral("ntfs")));
        bed.settle();
        const QStringList captured = bed.capturing.endCapture();
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY2(captured.join(u'\n').contains(QStringLiteral("needs checking")),
                 qPrintable(captured.join(u'\n')));
        // Cancel was taken: nothing was mounted read-only behind the script's back.
        QVERIFY(!bed.request("sdb1"));
    }

    void unsupportedIsSaidOncePerPlugIn()
    {
        ActionsBed bed;
        const Drive mac = bed.add("sdb2", "Macintosh HD", uuidA, "sdb", false);
        const DiskError apfs =
            refusal(DiskError::Kind::unsupported, QStringLiteral("unknown filesystem type 'apfs'"),
                    QStringLiteral("apfs"));
        bed.engine.refusals.policyMountFailed(mac, apfs);
        bed.engine.refusals.policyMountFailed(mac, apfs);
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title,
                 QStringLiteral("Linux can't open \u201cMacintosh HD\u201d"));
        QVERIFY(bed.alerts.shown.first().buttons.isEmpty());
        bed.unplug("sdb");
        bed.add("sdb2", "Macintosh HD", uuidA, "sdb", false);
        bed.engine.refusals.policyMountFailed(mac, apfs);
        QCOMPARE(bed.alerts.shown.size(), 2);
    }

    void otherFailuresKeepTheBatchAlert()
    {
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.actions.mountBatch({rushes});
        bed.answer("sdb1", refusal(DiskError::Kind::other, QStringLiteral("No medium found"), {}));
        bed.settle();
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title, QStringLiteral("Some drives didn't mount"));
        QCOMPARE(bed.alerts.shown.first().info, QStringLiteral("Rushes: No medium found"));
    }

    void pulledOutWithoutEjecting()
    {
        ActionsBed bed;
        bed.add("sdb1", "Rushes", uuidA, "sdb", true);
        bed.unplug("sdb");
        QCOMPARE(
            titles(bed.notifier),
            QStringList{QStringLiteral("\u201cRushes\u201d was removed without being ejected")});
    }

    void noRemovalNoticeWhenEjectedOrUnmountedOrServiceGone()
    {
        {
            ActionsBed bed;
            bed.add("sdb1", "Rushes", uuidA, "sdb", true);
            bed.disks.eject({QStringLiteral("sdb")}, [](const QStringList&) {});
            bed.unplug("sdb");
            QVERIFY(bed.notifier.posted.isEmpty());
        }
        {
            ActionsBed bed;
            bed.add("sdb1", "Rushes", uuidA, "sdb", false);
            bed.unplug("sdb");
            QVERIFY(bed.notifier.posted.isEmpty());
        }
        {
            ActionsBed bed;
            bed.add("sdb1", "Rushes", uuidA, "sdb", true);
            bed.service.running = false;
            bed.unplug("sdb");
            QVERIFY(bed.notifier.posted.isEmpty());
        }
    }

    void failingDriveAnnouncedAtPlugIn()
    {
        ActionsBed bed;
        FakeDiskService::Disk disk = FakeDiskService::volume("sdc1", "Old", uuidA, "sdc");
        disk.description->smartFailing = true;
        disk.description->smartBadSectors = 3;
        bed.service.add("sdc", FakeDiskService::volume("sdc", {}, {}));
        bed.service.add("sdc1", disk);
        bed.settle();
        QCOMPARE(bed.disks.drive(uuidA.toUpper())->health, Drive::Health::failing);
        bed.service.change("sdc1", disk);
        bed.settle();
        QCOMPARE(titles(bed.notifier), QStringList{QStringLiteral("\u201cOld\u201d is failing")});
    }
};

QTEST_GUILESS_MAIN(TestTroubles)
#include "tst_troubles.moc"
