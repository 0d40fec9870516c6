/*
 * Runs the disk manager against a scripted disk service and a virtual clock, so a test decides
 * when events, answers and delays happen. The usual path is to start the manager, add disks to the
 * service, run the scheduler so that waiting refreshes and answers are delivered, and compare the
 * published drives or recorded outcomes. Requests to the service wait in its pending list until
 * the test answers them by index. The volume space tests also read on real background threads, so
 * they wait with the QTRY macros and hold reads back with a semaphore or guard them with a mutex.
 */
#include "FakeDiskService.h"
#include "VirtualScheduler.h"
#include "config/ConfigStore.h"
#include "disks/DiskError.h"
#include "disks/DiskManager.h"
#include "disks/PassphraseKeyring.h"
#include "disks/ShareDrives.h"
#include "platform/Background.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace
{
// Written in lower case, while drive ids come out in upper case. Tests therefore look a drive up
// with toUpper(), and a lookup with the raw text is expected to find nothing.
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
const QString uuidC = QStringLiteral("0b9c5a3e-3333-4a2b-9c3d-cccccccccccc");

using Change = std::function<void(FakeDiskService::Disk&)>;

// Configured shares that only count how often they were told to start watching.
class CountingShares final : public ShareDrives
{
public:
    void start() override { ++starts; }
    void rescan() override {}
    QList<Drive> drives() const override { return {}; }
    bool hasShare(const QString&) const override { return false; }
    // Answers inside the call with a failure and no message, the combination that the manager
    // passes on as cancelled.
    void mount(const QString&, MountCompletion completion) override { completion(false, {}); }
    void unmount(const QString&, UnmountCompletion completion) override { completion({}); }
    void mountWhenReachable(const QString&) override {}
    int starts = 0;
};

// One configured share that answers every mount inside the call, the way the share manager does
// for an address without a host, with the answer it is given.
class AnsweringShares final : public ShareDrives
{
public:
    void start() override {}
    void rescan() override {}
    QList<Drive> drives() const override { return {}; }
    // Says yes to any id, so a test can use a network drive it has made up itself.
    bool hasShare(const QString&) const override { return true; }
    void mount(const QString&, MountCompletion completion) override
    {
        // Runs the completion before mount returns. A manager that handed this straight to its
        // caller would break the rule that requests are answered only after the call, which is
        // what the share tests look for.
        completion(success, message);
    }
    void unmount(const QString&, UnmountCompletion completion) override { completion(unmounted); }
    void mountWhenReachable(const QString&) override {}
    // Together with message this gives three answers: true is mounted, false with a text is a
    // refusal, and false without a text is a password window that was closed.
    bool success = false;
    std::optional<QString> message;
    // Empty means that the unmount worked; a value is the failure handed to the completion.
    std::optional<UnmountFailure> unmounted;
};

// A keyring that holds nothing and counts how often it was listed.
class CountingKeyring final : public PassphraseKeyring
{
public:
    void lookup(const QString&, Found found) override { found(std::nullopt); }
    void store(const QString&, const QString&, const QString&, Done done) override
    {
        done(std::nullopt);
    }
    void forget(const QString&, Done done) override { done(std::nullopt); }
    void list(Listed listed) override
    {
        // Counted before the empty list is handed over, so the count is already right when the
        // callback runs.
        ++lists;
        listed({});
    }
    int lists = 0;
};

// How the service first reacts after the manager's start: it finishes a listing, it reports itself
// unavailable, or it stays silent.
enum class FirstAnswer { enumerated, unavailable, none };
} // namespace

// The test tables keep their columns in QVariant, so these types are declared as metatypes. The
// optional ones let a row tell "not set" from false or from a named policy.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(MountPolicy)
Q_DECLARE_METATYPE(std::optional<MountPolicy>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(FirstAnswer)

class TestDiskManager : public QObject
{
    Q_OBJECT

    QStringList names(const QList<Drive>& drives)
    {
        // Gives entries such as Media/sdb1. With the device name in them, an expected list also
        // settles the order of volumes whose names are equal.
        QStringList list;
        for (const Drive& d : drives)
            list << d.name + u'/' + d.bsdName;
        return list;
    }

private Q_SLOTS:
    void makeDriveFilters_data()
    {
        // The first row keeps a good external volume as it is, the last changes two properties and
        // the others one each, so a wrong result points at the property changed. The name is
        // compared only where a drive is expected, and is left empty elsewhere.
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("isDrive");
        QTest::addColumn<QString>("name");

        const auto keep = [](FakeDiskService::Disk&) {};
        QTest::newRow("external volume") << Change(keep) << true << "Media";
        QTest::newRow("no device name")
            << Change([](auto& d) { d.bsdName.clear(); }) << false << "";
        QTest::newRow("no description")
            << Change([](auto& d) { d.description.reset(); }) << false << "";
        // Unknown counts as not mountable here. The internal flag below goes the other way:
        // unknown there lets the volume through.
        QTest::newRow("mountable unknown")
            << Change([](auto& d) { d.description->volumeMountable.reset(); }) << false << "";
        QTest::newRow("not mountable (partition table, whole disk)")
            << Change([](auto& d) { d.description->volumeMountable = false; }) << false << "";
        QTest::newRow("internal") << Change([](auto& d) { d.description->deviceInternal = true; })
                                  << false << "";
        QTest::newRow("internal unknown counts as external")
            << Change([](auto& d) { d.description->deviceInternal.reset(); }) << true << "Media";
        QTest::newRow("network volume")
            << Change([](auto& d) { d.description->volumeNetwork = true; }) << false << "";
        QTest::newRow("disk image model") << Change([](auto& d) {
            d.description->deviceModel = QStringLiteral("Apple Disk Image");
        }) << false << "";
        QTest::newRow("other model")
            << Change([](auto& d) { d.description->deviceModel = QStringLiteral("Samsung T7"); })
            << true << "Media";
        QTest::newRow("virtual interface") << Change([](auto& d) {
            d.description->deviceProtocol = QStringLiteral("Virtual Interface");
        }) << false << "";
        // The protocol is compared as a whole text, so the filtered words followed by " 2" no
        // longer match.
        QTest::newRow("protocol containing the words is fine") << Change([](auto& d) {
            d.description->deviceProtocol = QStringLiteral("Virtual Interface 2");
        }) << true << "Media";
        QTest::newRow("no uuid") << Change([](auto& d) { d.description->volumeUUID.reset(); })
                                 << false << "";
        // A UUID that is set but null is refused like a missing one. All null UUIDs have the same
        // text, so volumes accepted with it would share one drive id.
        QTest::newRow("null uuid")
            << Change([](auto& d) { d.description->volumeUUID = QUuid(); }) << false << "";
        QTest::newRow("no name uses the device name")
            << Change([](auto& d) { d.description->volumeName.reset(); }) << true << "sdb1";
        // One row for each hidden name, so a name added to the manager's list is tested without a
        // change here. The lambda captures its own copy of the name because it runs long after
        // this loop has ended.
        for (const QString& hidden : DiskManager::hiddenNames)
            QTest::newRow(qPrintable(QStringLiteral("hidden ") + hidden))
                << Change([hidden](auto& d) { d.description->volumeName = hidden; }) << false << "";
        // Hidden names are compared with regard to letter case: EFI is filtered, as the next row
        // relies on, while efi is shown.
        QTest::newRow("efi in lower case is a user volume")
            << Change([](auto& d) { d.description->volumeName = QStringLiteral("efi"); }) << true
            << "efi";
        // Without a volume name the device name takes its place, and the hidden names are checked
        // against the result. Here that result is EFI, so the volume is filtered though it has no
        // name of its own.
        QTest::newRow("device named like a hidden volume") << Change([](auto& d) {
            d.bsdName = QStringLiteral("EFI");
            d.description->volumeName.reset();
        }) << false << "";
    }

    void makeDriveFilters()
    {
        QFETCH(Change, change);
        QFETCH(bool, isDrive);
        QFETCH(QString, name);
        FakeDiskService service;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        auto disk = FakeDiskService::volume(QStringLiteral("sdb1"), QStringLiteral("Media"), uuidA,
                                            QStringLiteral("sdb"));
        // Applied before the disk is added, so the service holds only the altered description.
        change(disk);
        service.add(QStringLiteral("h1"), disk);
        // The manager has not been started. Building a drive needs just the handle and what the
        // service holds for it, not a session.
        const auto drive = manager.makeDrive(QStringLiteral("h1"));
        QCOMPARE(drive.has_value(), isDrive);
        // Rows that expect no drive end with the comparison above; reading the name of an empty
        // optional would be undefined.
        if (drive)
            QCOMPARE(drive->name, name);
    }

    void makeDriveFields()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        auto disk = FakeDiskService::volume(QStringLiteral("sdb1"), QStringLiteral("Media"), uuidA,
                                            QStringLiteral("sdb"));
        // The mount path in the description is what makes the drive count as mounted and becomes
        // its mountURL. The second volume has none and must come out as not mounted.
        disk.description->volumePath = QUrl::fromLocalFile(QStringLiteral("/media/u/Media"));
        disk.description->mediaSize = 2'000'000'000'000;
        service.add(QStringLiteral("h1"), disk);
        // A volume with no name, no parent disk and no size. The drive made from it uses the
        // device name loop3, has no physicalDisk and reports size 0 instead of failing.
        auto unsized = FakeDiskService::volume(QStringLiteral("loop3"), {}, uuidB);
        unsized.description->mediaSize.reset();
        service.add(QStringLiteral("h2"), unsized);

        const Drive media = *manager.makeDrive(QStringLiteral("h1"));
        // The id is the volume's UUID in upper case, whatever case the service used.
        QCOMPARE(media.id, uuidA.toUpper());
        QCOMPARE(media.bsdName, QStringLiteral("sdb1"));
        QCOMPARE(media.physicalDisk, std::optional<QString>(QStringLiteral("sdb")));
        QCOMPARE(media.mountURL, std::optional<QUrl>(QUrl::fromLocalFile("/media/u/Media")));
        QVERIFY(media.isMounted());
        QCOMPARE(media.size, 2'000'000'000'000);
        QCOMPARE(media.kind, Drive::Kind::local);

        const Drive bare = *manager.makeDrive(QStringLiteral("h2"));
        QCOMPARE(bare.name, QStringLiteral("loop3"));
        QCOMPARE(bare.physicalDisk, std::nullopt);
        QCOMPARE(bare.size, 0);
        QVERIFY(!bare.isMounted());
    }

    void nameOrderIsStableAndNumeric()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        // In the list-only form nothing refreshes by itself, so the disks below can be added
        // freely and are sorted once, by the explicit refresh.
        QVERIFY(manager.startListOnly());
        // Added out of order on purpose of the comparison: as plain text "Disk 10" would come
        // before "disk 9", because 1 sorts before 9. Read as numbers, 9 comes first. The two
        // volumes named disk 9 differ only in letter case and fall back to their device names,
        // sdb1 before sdd1.
        service.add("h1", FakeDiskService::volume("sdc1", "Disk 10", uuidA));
        service.add("h2", FakeDiskService::volume("sdb1", "disk 9", uuidB));
        service.add("h3", FakeDiskService::volume("sdd1", "DISK 9", uuidC));
        service.add("h4",
                    FakeDiskService::volume("sda1", "Archive", QUuid::createUuid().toString()));
        manager.refreshWithoutSaving();
        // Equal names (letter case ignored) keep the collection order, by device name.
        QCOMPARE(names(manager.drives()),
                 QStringList({"Archive/sda1", "disk 9/sdb1", "DISK 9/sdd1", "Disk 10/sdc1"}));
    }

    void listOnlyTracksAppearancesButNeverRefreshes()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        QSignalSpy published(&manager, &DiskManager::drivesChanged);
        QVERIFY(manager.startListOnly());
        QVERIFY(manager.isListOnly());
        // The service is not asked to send changes that nobody follows.
        QCOMPARE(service.lastReporting, DiskService::Reporting::present);
        // An appearance, a rename and a removal in turn. In the application form such events would
        // schedule a refresh; here the list must stay unpublished and the scheduler empty even
        // after ten virtual seconds.
        service.add("h1", FakeDiskService::volume("sdb1", "Media", uuidA));
        service.change("h1", FakeDiskService::volume("sdb1", "Renamed", uuidA));
        service.remove("h1");
        scheduler.advance(10s);
        QCOMPARE(published.count(), 0);
        QCOMPARE(scheduler.pendingCount(), 0);
        // Only appearances are followed in this form.
        QVERIFY(manager.hasDisk("sdb1"));
        // The disk did appear after the start, yet no arrival time is kept for it in this form.
        QVERIFY(manager.plugInGuard().appearedAt().isEmpty());
        // A refresh that is asked for still publishes, once, although the events before it
        // published nothing.
        manager.refreshWithoutSaving();
        QCOMPARE(published.count(), 1);
    }

    void unreachableServiceLeavesTrackingOff()
    {
        FakeDiskService service;
        service.reachable = false;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        QVERIFY(!manager.startListOnly());
        QVERIFY(!manager.hasSession());
        // Refreshing without a session is allowed and leaves the list empty, so a caller need not
        // check the start's result first.
        manager.refreshWithoutSaving();
        QVERIFY(manager.drives().isEmpty());
    }

    void applicationFormCoalescesAndRecords()
    {
        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store(dir.path(), scheduler);
        // The braces hold the manager's optional helpers in the order store, shares, space,
        // keyring. This test needs the store alone, to see what is recorded.
        DiskManager manager(service, scheduler, {&store});
        QSignalSpy published(&manager, &DiskManager::drivesChanged);
        QVERIFY(manager.start());
        QVERIFY(manager.start()); // a second start changes nothing
        QCOMPARE(service.connectCount, 1);
        QCOMPARE(service.lastReporting, DiskService::Reporting::presentAndChanges);

        // A burst of events yields one refresh.
        service.add("h0", FakeDiskService::volume("sdb", {}, {}));
        service.add("h1", FakeDiskService::volume("sdb1", "Media", uuidA, "sdb"));
        service.add("h2", FakeDiskService::volume("sdb2", "Proxy", uuidB, "sdb"));
        // Events only schedule the refresh. The list is unpublished until the scheduler runs,
        // which is how three arrivals become one publication.
        QCOMPARE(published.count(), 0);
        scheduler.runPending();
        QCOMPARE(published.count(), 1);
        // The whole disk sdb is missing from the list: it was added without a UUID, and a volume
        // without one is no drive. Three disks thus give two drives and two known drives.
        QCOMPARE(names(manager.drives()), QStringList({"Media/sdb1", "Proxy/sdb2"}));
        QCOMPARE(store.config().knownDrives.size(), 2);
        QCOMPARE(store.writeCount(), quint64(1));              // one write records them all
        QVERIFY(manager.plugInGuard().appearedAt().isEmpty()); // present at start

        // Nothing changed: nothing published.
        service.change("h1", FakeDiskService::volume("sdb1", "Media", uuidA, "sdb"));
        scheduler.runPending();
        QCOMPARE(published.count(), 1);

        // A mount is a description change.
        auto mounted = FakeDiskService::volume("sdb1", "Media", uuidA, "sdb");
        mounted.description->volumePath = QUrl::fromLocalFile("/media/u/Media");
        service.change("h1", mounted);
        scheduler.runPending();
        QCOMPARE(published.count(), 2);
        QVERIFY(manager.drive(uuidA.toUpper())->isMounted());
        QCOMPARE(manager.drive(uuidA), std::nullopt); // ids compare as exact text

        // After the initial scan, arrivals are timed; departures forget them.
        scheduler.advance(DiskManager::initialScanWindow);
        QVERIFY(manager.initialScanDone());
        service.add("h3", FakeDiskService::volume("sdc1", "Cam", uuidC, "sdc"));
        // The arrival is timed inside the event itself, before any refresh. The virtual clock has
        // not moved since, so the recorded time equals now exactly.
        QCOMPARE(manager.plugInGuard().appearedAt().value("sdc1"), scheduler.now());
        service.remove("h3");
        service.remove("h2");
        // The removal forgets the time at once, while the published list changes only with the
        // refresh below.
        QVERIFY(!manager.plugInGuard().appearedAt().contains("sdc1"));
        scheduler.runPending();
        QCOMPARE(names(manager.drives()), QStringList({"Media/sdb1"}));
        // The third volume came and went between two refreshes and was never published. The one
        // publication added here is for the loss of sdb2.
        QCOMPARE(published.count(), 3);
    }

    // Listing the keyring activates the desktop's secret service (some ask the user whether
    // this program may search it): not at start, only once an encrypted drive shows up, or
    // when asked (the settings' Drives tab).
    void keyringReadOnlyForEncryptedDrives()
    {
        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store(dir.path(), scheduler);
        AppConfig config = store.config();
        config.defaultPolicy = MountPolicy::dontAutoMount; // no unlock, which reads it too
        store.setConfig(config);
        CountingKeyring keyring;
        DiskManager manager(service, scheduler, {&store, nullptr, nullptr, &keyring});
        QVERIFY(manager.start());
        // A volume without encryption, so neither its arrival nor the end of the first listing may
        // cause the keyring to be listed.
        service.add("h1", FakeDiskService::volume("sdb1", "Media", uuidA));
        service.enumerate();
        scheduler.advance(DiskManager::initialScanWindow);
        QCOMPARE(keyring.lists, 0);

        auto encrypted = FakeDiskService::volume("sdc1", "Vault", uuidB);
        // Encryption and the lock are set on an otherwise ordinary volume; its arrival raises the
        // count from 0 to 1.
        encrypted.description->encryption = QStringLiteral("crypto_LUKS");
        encrypted.description->locked = true;
        service.add("h2", encrypted);
        scheduler.runPending();
        QCOMPARE(keyring.lists, 1);
        service.change("h2", encrypted);
        scheduler.runPending();
        QCOMPARE(keyring.lists, 1); // once is enough; an unlock reads it again when it must

        // An explicit request lists the keyring again, even though the automatic reading has been
        // used up.
        manager.readPassphrases();
        QCOMPARE(keyring.lists, 2);
    }

    void mountAndUnmountRequests()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        QVERIFY(manager.startListOnly());
        service.add("h1", FakeDiskService::volume("sdb1", "Media", uuidA, "sdb"));
        manager.refreshWithoutSaving();
        // A copy, so it stays valid for the later requests whatever happens to the manager's list.
        const Drive media = manager.drives().first();

        QList<Outcome> mounts;
        const auto record = [&](const Outcome& outcome) { mounts.append(outcome); };
        manager.mount(media, record);
        QVERIFY(manager.plugInGuard().allowed().contains(media.id)); // the approval lets it through
        QCOMPARE(service.pending.size(), 1);
        // Answering takes the request off the pending list, so the next mount is found at index 0
        // again.
        service.answer(0);
        // The approval lasts as long as the request. Left in place, it would still let the drive
        // through after the user's mount had ended.
        QVERIFY(!manager.plugInGuard().allowed().contains(media.id));
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(mounts.first(), Outcome::done());

        // A refusal carries the words for the user and the service's own text for the log.
        const DiskError refused{DiskError::Kind::other, "org.freedesktop.UDisks2.Error.Failed",
                                "Error mounting /dev/sdb1: wrong fs type"};
        manager.mount(media, record);
        service.answer(0, refused);
        QCOMPARE(mounts.size(), 2);
        QCOMPARE(mounts.last(), Outcome::failed(refused.message(), refused.text));
        // Besides being passed to the caller, the error is kept under the drive's id, with the
        // service's own text.
        QCOMPARE(manager.driveRequests().mountError(media.id)->text, refused.text);

        Drive gone = media;
        // The service has never reported this device name, so the manager has to answer the
        // request by itself.
        gone.bsdName = "sdz1";
        manager.mount(gone, record);
        QCOMPARE(mounts.size(), 2); // never inside the call
        scheduler.runPending();
        QCOMPARE(mounts.last(), Outcome::failed("Drive not connected"));
        Drive share = media;
        // This manager was built without shares, so a network drive cannot be found, whatever its
        // id is.
        share.kind = Drive::Kind::network;
        manager.mount(share, record);
        scheduler.runPending();
        QCOMPARE(mounts.last(), Outcome::failed("Share not found"));

        QList<std::optional<UnmountFailure>> unmounts;
        // Also checks a rule for each unmount answer: the outcome has failed exactly when it
        // carries an unmount failure, and both give the same message. Only the failure is stored,
        // so an empty entry means success.
        const auto recordUnmount = [&](const Outcome& outcome) {
            QCOMPARE(outcome.isFailed(), outcome.unmount.has_value());
            if (outcome.unmount)
                QCOMPARE(outcome.message, outcome.unmount->message);
            unmounts.append(outcome.unmount);
        };
        // The second argument asks for force, which must reach the service as the request's mode.
        manager.unmount(media, true, recordUnmount);
        QCOMPARE(service.pending.first().mode, DiskService::UnmountMode::force);
        service.answer(
            0, DiskError{DiskError::Kind::busy, "org.freedesktop.UDisks2.Error.DeviceBusy", ""});
        QCOMPARE(unmounts.size(), 1);
        QVERIFY(unmounts.first()->busy);
        // The service sent an empty text, so the message is the fixed wording for the busy kind.
        QCOMPARE(unmounts.first()->message, "The drive is in use.");
        QCOMPARE(unmounts.first()->drive, media);
        QVERIFY(unmounts.first()->blockingApps.isEmpty());
        manager.unmount(gone, false, recordUnmount); // gone counts as unmounted
        scheduler.runPending();
        QCOMPARE(unmounts.size(), 2);
        QCOMPARE(unmounts.last(), std::nullopt);
    }

    // The shares answer in their own shape; the disk manager's callers see one outcome, and only
    // after the call has returned.
    void shareAnswersBecomeOutcomes_data()
    {
        // Where success is false, the message decides: with a text the share was refused, without
        // one the user cancelled. A cancel must not be shown as a failure.
        QTest::addColumn<bool>("success");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("mounted") << true << std::optional<QString>() << Outcome::done();
        QTest::newRow("refused") << false << std::optional<QString>("No such share")
                                 << Outcome::failed("No such share");
        QTest::newRow("password window closed")
            << false << std::optional<QString>() << Outcome::cancelled();
    }

    void shareAnswersBecomeOutcomes()
    {
        QFETCH(bool, success);
        QFETCH(std::optional<QString>, message);
        QFETCH(Outcome, expected);

        FakeDiskService service;
        VirtualScheduler scheduler;
        AnsweringShares shares;
        shares.success = success;
        shares.message = message;
        // No store is given, so requests to shares have to work without any configuration.
        DiskManager manager(service, scheduler, {nullptr, &shares});
        Drive share;
        share.id = QStringLiteral("smb://studio/rushes");
        share.kind = Drive::Kind::network;
        QList<Outcome> answers;
        manager.mount(share, [&](const Outcome& outcome) { answers.append(outcome); });
        // The share has already answered by now, inside mount. That nothing has been recorded
        // shows that the manager holds the answer back for the scheduler.
        QVERIFY(answers.isEmpty());
        scheduler.runPending();
        QCOMPARE(answers, QList<Outcome>{expected});
    }

    // A share's refused unmount keeps its details (in use, by whom) for the force offer.
    void shareUnmountFailureKeepsItsPayload()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        AnsweringShares shares;
        Drive share;
        share.id = QStringLiteral("smb://studio/rushes");
        share.kind = Drive::Kind::network;
        // The failure names the share, says that it is in use and has a message, with an empty
        // list of apps. All of it must arrive unchanged.
        const UnmountFailure busy{share, true, QStringLiteral("The share is in use."), {}};
        DiskManager manager(service, scheduler, {nullptr, &shares});
        QList<Outcome> answers;
        const auto record = [&](const Outcome& outcome) { answers.append(outcome); };
        shares.unmounted = busy;
        manager.unmount(share, false, record);
        // The share answers inside the unmount call, so the first request has already taken the
        // failure and this reset affects only the second one.
        shares.unmounted.reset();
        manager.unmount(share, false, record);
        QVERIFY(answers.isEmpty());
        scheduler.runPending();
        // Answers arrive in the order of the requests. The extra parentheses keep the comma inside
        // the braces from splitting the macro's arguments.
        QCOMPARE(answers, (QList<Outcome>{Outcome::unmountFailed(busy), Outcome::done()}));
        QCOMPARE(answers.first().message, busy.message);
    }

    void failureMessages_data()
    {
        // The kind travels as a number and is turned back into the enum in the test, so the enum
        // itself needs no metatype.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        using K = DiskError::Kind;
        // The rows go down the order of preference: the service's text, then the wording for a
        // known kind, then the error's name, and last a fixed text. This row has a known kind too,
        // and the service's text still wins.
        QTest::newRow("service text first")
            << int(K::busy) << "org.freedesktop.UDisks2.Error.DeviceBusy"
            << "Error unmounting /dev/sdb1: target is busy"
            << "Error unmounting /dev/sdb1: target is busy";
        QTest::newRow("busy") << int(K::busy) << "x"
                              << ""
                              << "The drive is in use.";
        // A text made of blanks counts as no text; otherwise the user would be shown an empty
        // line.
        QTest::newRow("not permitted") << int(K::notPermitted) << "x"
                                       << "  "
                                       << "Not permitted.";
        QTest::newRow("unknown error names itself") << int(K::other) << "org.example.Error.Strange"
                                                    << ""
                                                    << "Error org.example.Error.Strange";
        // Neither text nor name is there and the kind has no wording of its own, so only the fixed
        // text remains.
        QTest::newRow("nothing at all") << int(K::other) << ""
                                        << ""
                                        << "Unknown error";
    }

    void failureMessages()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE((DiskError{DiskError::Kind(kind), name, text}.message()), message);
    }

    void ejectRequests()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        DiskManager manager(service, scheduler);
        // Empty until an answer arrives. The callback checks that it still is, so a second answer
        // to the same request fails the test; it is reset before each new request.
        std::optional<Outcome> outcome;
        const auto record = [&](const Outcome& answered) {
            QVERIFY(!outcome); // once
            outcome = answered;
        };
        // The manager has not been started yet. The request fails for want of a session, and the
        // answer still comes through the scheduler.
        manager.eject({"sdb"}, record);
        scheduler.runPending();
        QCOMPARE(outcome, Outcome::failed("No disk session"));

        QVERIFY(manager.startListOnly());
        service.add("b", FakeDiskService::volume("sdb", {}, {}));
        service.add("b1", FakeDiskService::volume("sdb1", "Media", uuidA, "sdb"));
        service.add("c", FakeDiskService::volume("sdc", {}, {}));
        service.add("d", FakeDiskService::volume("sdd", {}, {}));
        outcome.reset();
        // One answer covers the whole list. Requests go out in the order of first mention, so sdb,
        // sdc and sdd are at 0, 1 and 2. They are answered from the back, so that removing one
        // does not shift the index of those still waiting.
        manager.eject({"sdb", "sdz", "sdc", "sdb", "sdd"}, record);
        QCOMPARE(service.pending.size(), 3); // sdb once, sdz not found
        QVERIFY(!outcome);
        service.answer(2, DiskError{DiskError::Kind::busy, {}, {}});                   // sdd
        service.answer(1, DiskError{DiskError::Kind::other, "n", "Power-off failed"}); // sdc
        // Two failures of three requests are in, but the answer has to wait for the last disk, or
        // its result would be lost.
        QVERIFY(!outcome);
        service.answer(0); // sdb
        // Putting sdb away also removes the volume on it from the service.
        QVERIFY(!service.diskForBsdName("sdb1"));
        // The failure lines stand in the order in which they became known: sdz at once, then sdd,
        // then sdc. The part for the log has sdc alone, because the service gave no text for sdd.
        // The successful sdb gets no line.
        scheduler.runPending();
        // The user's lines, and what the service said where it said something.
        QCOMPARE(outcome, Outcome::failed("sdz: not found\nsdd: The drive is in use.\n"
                                          "sdc: Power-off failed",
                                          "sdc: Power-off failed"));

        outcome.reset();
        // No request goes to the service for an unknown disk, yet the answer is held back until
        // the scheduler runs.
        manager.eject({"sdx"}, record);
        QVERIFY(!outcome);
        scheduler.runPending();
        QCOMPARE(outcome, Outcome::failed("sdx: not found"));

        // Every disk put away: done, with nothing to say.
        service.add("e", FakeDiskService::volume("sde", {}, {}));
        outcome.reset();
        manager.eject({"sde"}, record);
        service.answer(0);
        scheduler.runPending();
        QCOMPARE(outcome, Outcome::done());
    }

    void spaceOfAVolume()
    {
        QTemporaryDir dir;
        // Reads the real file system through the static function, in this thread and without any
        // stored figures, so only relations between the numbers can be checked.
        const VolumeSpace::Reading reading = VolumeSpace::read(QUrl::fromLocalFile(dir.path()));
        QVERIFY(reading.space.has_value());
        QVERIFY(!reading.unreachable);
        QVERIFY(reading.space->total > 0);
        QVERIFY(reading.space->free >= 0 && reading.space->free <= reading.space->total);
        // Nothing there is not the same as a volume that stopped answering.
        for (const QUrl& url : {QUrl::fromLocalFile(dir.path() + "/missing/x"),
                                QUrl(QStringLiteral("smb://nas/share"))}) {
            // One address is a local path that does not exist, the other is no local file at all.
            // Both must give no figures without being marked unreachable.
            const VolumeSpace::Reading none = VolumeSpace::read(url);
            QCOMPARE(none.space.has_value(), false);
            QVERIFY(!none.unreachable);
        }
    }

    // A share whose server died holds a read of its free space forever: the main thread goes
    // on answering from what it knew, and one stuck read is all the dead server gets.
    void spaceOfAStuckShare()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        Background background(scheduler);
        QSemaphore release;
        // Atomic because the reader counts on background threads while the test looks at the
        // number from the main thread.
        QAtomicInt reads = 0;
        const QUrl dead = QUrl::fromLocalFile("/run/user/1000/gvfs/smb-share:server=nas,share=a");
        // This function takes the place of the real read, so the test decides which volume answers
        // and which one hangs.
        VolumeSpace space(background, scheduler, [&](const QUrl& url) {
            ++reads;
            if (url == dead)
                release.acquire(); // never answers until the test lets it
            return std::optional<VolumeSpace::Space>({10, 100});
        });
        DiskManager manager(service, scheduler, {nullptr, nullptr, &space});
        QSignalSpy changed(&space, &VolumeSpace::changed);

        const QUrl local = QUrl::fromLocalFile("/media/u/Media");
        QCOMPARE(space.space(local), std::nullopt); // asked for, not waited for
        // Waiting this way turns the event loop, which the answer from the background thread needs
        // to get back to the main thread.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(space.space(local), std::optional<VolumeSpace::Space>({10, 100}));

        QCOMPARE(space.space(dead), std::nullopt);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        QTRY_VERIFY(ticks >= 5); // the event loop turns while the read is stuck
        // Each of these looks finds a read for the dead share still out and must not start
        // another. The count stays at 2: one read for the local volume and one for the dead share.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(space.space(dead), std::nullopt);
        QCOMPARE(reads.loadRelaxed(), 2); // no pile of threads on the dead server
        QVERIFY(space.responding(dead));  // slow, not yet dead

        // Old figures of a volume stop being shown once it has not answered for a while, and
        // its rows are told to say it is not responding.
        scheduler.advance(VolumeSpace::maxAge + 1ms);
        // No read has answered since the last check. This signal comes from the clock passing the
        // age limit alone.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!space.responding(dead));
        // The local figures are just as old, but its read did answer. Age by itself does not make
        // a volume count as not responding.
        QVERIFY(space.responding(local));
        // The result is not used: looking at old figures is what starts the third read. It gets
        // through although the dead share still holds one back.
        space.space(local);
        QTRY_COMPARE(reads.loadRelaxed(), 3);
        // One permit frees the one stuck read, and its late answer makes the share count as
        // responding again.
        release.release();
        QTRY_COMPARE(changed.count(), 3);
        QCOMPARE(space.space(dead), std::optional<VolumeSpace::Space>({10, 100}));
        QVERIFY(space.responding(dead));
        // Those figures are old by now, so that last look asked again: the read it started
        // must end before the reader's counter and semaphore go with this function.
        release.release();
        QVERIFY(background.waitForDone(5000));
    }

    // A volume that goes takes its figures with it: nothing is kept for it, a read that was
    // still out when it went does not bring them back, and mounted again it is read anew.
    void spaceOfAGoneVolumeIsForgotten()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        Background background(scheduler);
        QSemaphore release;
        QAtomicInt reads = 0;
        VolumeSpace space(background, scheduler, [&](const QUrl&) {
            // The increment gives the new value, so the second read alone blocks; those before and
            // after it answer at once.
            if (++reads == 2)
                release.acquire(); // the second read is still out when the volume goes
            return std::optional<VolumeSpace::Space>({10, 100});
        });
        QTemporaryDir dir;
        ConfigStore store(dir.path(), scheduler);
        // The manager is given the space object because it is the one that learns that a volume
        // has gone. The space object itself sees only addresses.
        DiskManager manager(service, scheduler, {&store, nullptr, &space});
        QVERIFY(manager.start());
        auto mounted = FakeDiskService::volume("sdb1", "Media", uuidA, "sdb");
        const QUrl at = QUrl::fromLocalFile("/media/u/Media");
        mounted.description->volumePath = at;
        service.add("h1", mounted);
        scheduler.runPending();
        QCOMPARE(space.space(at), std::nullopt);
        // The expression is evaluated again and again while waiting. These looks must not start
        // more reads, since the next stage relies on the count being 1.
        QTRY_COMPARE(space.space(at), std::optional<VolumeSpace::Space>({10, 100}));

        scheduler.advance(VolumeSpace::maxAge); // old: the next look reads again
        // Old figures are still handed out while the second read is out, so the display does not
        // go blank at each new reading.
        QCOMPARE(space.space(at), std::optional<VolumeSpace::Space>({10, 100}));
        QTRY_COMPARE(reads.loadRelaxed(), 2);
        // The removal and its refresh come before the release, so the held read answers for a
        // volume that is already gone.
        service.remove("h1");
        scheduler.runPending();
        release.release();
        // Ends the thread's work only. Its result still has to pass through the main thread's
        // event loop, which the next line turns.
        QVERIFY(background.waitForDone(5000));
        QCoreApplication::processEvents(); // the late answer's hand-back

        service.add("h1", mounted);
        scheduler.runPending();
        QCOMPARE(space.space(at), std::nullopt); // nothing of before
        QTRY_COMPARE(space.space(at), std::optional<VolumeSpace::Space>({10, 100}));
        // The first read, the one that came too late and the one after the return make three. Had
        // the late answer been kept, there would have been no third.
        QCOMPARE(reads.loadRelaxed(), 3);
    }

    // Figures are read again once they are as old as the views' refresh period: a tick that
    // still found them fresh would keep them on screen for a second period.
    void spaceFreshness_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("just read") << qint64(0) << true;
        // The limit itself is excluded: an age from 0 up to one millisecond below maxAge is fresh,
        // and maxAge exactly is old.
        QTest::newRow("just under the period") << qint64(VolumeSpace::maxAge.count() - 1) << true;
        QTest::newRow("exactly one period") << qint64(VolumeSpace::maxAge.count()) << false;
        QTest::newRow("past the period") << qint64(VolumeSpace::maxAge.count() + 1) << false;
        QTest::newRow("two periods") << qint64(2 * VolumeSpace::maxAge.count()) << false;
        // A negative age counts as old. Taken as fresh, the figures would stay until the clock had
        // caught up with the time they were read.
        QTest::newRow("clock set back") << qint64(-1000) << false;
    }
    void spaceFreshness()
    {
        QFETCH(qint64, ageMs);
        // QTEST compares with the named column directly, so the expected value is not fetched
        // beforehand.
        QTEST(VolumeSpace::isFresh(std::chrono::milliseconds(ageMs)), "fresh");
    }

    // Asked once per period, as the control window's tick does, every asking reads the volume
    // again, so what is shown is never more than one period old.
    void spaceReadEveryPeriod()
    {
        VirtualScheduler scheduler;
        Background background(scheduler);
        QAtomicInt reads = 0;
        VolumeSpace space(background, scheduler, [&](const QUrl&) {
            ++reads;
            // The number of the read is used as a figure, so each result shows which read it came
            // from: the second read gives 2 and 100.
            return VolumeSpace::Reading{VolumeSpace::Space{reads.loadRelaxed(), 100}};
        });
        QSignalSpy changed(&space, &VolumeSpace::changed);
        const QUrl volume = QUrl::fromLocalFile("/media/u/Media");
        QCOMPARE(space.space(volume), std::nullopt);
        QTRY_COMPARE(changed.count(), 1);
        // In period 1 the clock advances by maxAge, the look starts read 2, the signal count goes
        // from 1 to 2 and the figures become 2 and 100. Periods 2 and 3 follow the same pattern.
        for (int period = 1; period <= 3; ++period) {
            scheduler.advance(VolumeSpace::maxAge);
            // Called to start the read; what it returns here would still be the figures of the
            // period before.
            space.space(volume);
            QTRY_COMPARE(changed.count(), 1 + period);
            QCOMPARE(space.space(volume), std::optional<VolumeSpace::Space>({1 + period, 100}));
        }
        // One read at the beginning and one in each of the three periods. The look that checks the
        // figures finds them fresh and adds none.
        QCOMPARE(reads.loadRelaxed(), 4);
    }

    // A share whose server is gone answers at once, with an error: its row says it is not
    // responding until a later read finds the server again.
    void spaceOfAnUnreachableShare()
    {
        FakeDiskService service;
        VirtualScheduler scheduler;
        Background background(scheduler);
        // Guards the answer, which a background thread reads and the test replaces later from the
        // main thread.
        QMutex lock;
        // No figures, and marked unreachable: the read itself came back, unlike the stuck share
        // above, where the silence has to be timed.
        VolumeSpace::Reading answer{std::nullopt, true};
        VolumeSpace space(background, scheduler, [&](const QUrl&) {
            QMutexLocker locked(&lock);
            return answer;
        });
        DiskManager manager(service, scheduler, {nullptr, nullptr, &space});
        QSignalSpy changed(&space, &VolumeSpace::changed);
        const QUrl share = QUrl::fromLocalFile("/run/user/1000/gvfs/smb-share:server=nas,share=a");

        QVERIFY(space.responding(share)); // not asked yet
        QCOMPARE(space.space(share), std::nullopt);
        // An answer without figures is signalled as well, because the row has to change to not
        // responding.
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(!space.responding(share));
        QCOMPARE(space.space(share), std::nullopt);

        {
            // The lock is held in a block of its own and given back before the next read. Kept any
            // longer, it would block the reader and the wait below would run out.
            QMutexLocker locked(&lock);
            answer = VolumeSpace::Reading{VolumeSpace::Space{10, 100}};
        }
        // The failed answer has an age like any other. Once it is old, the next look asks the
        // server again.
        scheduler.advance(VolumeSpace::maxAge + 1ms);
        space.space(share);
        QVERIFY(!space.responding(share)); // until the new read has answered
        QTRY_COMPARE(changed.count(), 2);
        QVERIFY(space.responding(share));
        QCOMPARE(space.space(share), std::optional<VolumeSpace::Space>({10, 100}));
    }

    void secondStartAfterAFailure()
    {
        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store(dir.path(), scheduler);
        DiskManager manager(service, scheduler, {&store});
        // The first attempt fails to connect. It must leave the manager able to start again,
        // without a second set of connections to the service's signals.
        service.reachable = false;
        QVERIFY(!manager.start());
        service.reachable = true;
        QVERIFY(manager.start());
        QCOMPARE(service.receiverCount(), 1); // each event reaches the manager once
        // The failed attempt is counted too, so the second start really did connect anew.
        QCOMPARE(service.connectCount, 2);
    }

    // At the program's own start, present volumes are mounted by their policy; never again
    // when the disk service comes back.
    void presentVolumesAtStart_data()
    {
        // An unset policy leaves the decision to the configured default, and hintAuto becomes the
        // system's own hint in the description. An unset hint does not stop a mount, but false
        // does, even without a policy.
        QTest::addColumn<std::optional<MountPolicy>>("policy");
        QTest::addColumn<std::optional<bool>>("hintAuto");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<bool>("mounts");

        QTest::newRow("default policy")
            << std::optional<MountPolicy>() << std::optional<bool>() << false << true;
        QTest::newRow("mount normally")
            << std::optional(MountPolicy::mountNormally) << std::optional<bool>() << false << true;
        QTest::newRow("kept unmounted")
            << std::optional(MountPolicy::dontAutoMount) << std::optional<bool>() << false << false;
        QTest::newRow("ask") << std::optional(MountPolicy::ask) << std::optional<bool>() << false
                             << false;
        QTest::newRow("system says not by itself")
            << std::optional<MountPolicy>() << std::optional(false) << false << false;
        QTest::newRow("already mounted")
            << std::optional<MountPolicy>() << std::optional<bool>() << true << false;
    }

    void presentVolumesAtStart()
    {
        QFETCH(std::optional<MountPolicy>, policy);
        QFETCH(std::optional<bool>, hintAuto);
        QFETCH(bool, mounted);
        QFETCH(bool, mounts);

        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store(dir.path(), scheduler);
        if (policy) {
            AppConfig config;
            // The stored id is in upper case because ids are compared as exact text; in lower case
            // the policy would not be found for this volume. Without a policy no known drive is
            // stored at all.
            config.knownDrives.append(
                KnownDrive{uuidA.toUpper(), "Media", 1, scheduler.now(), policy, {}, {}});
            store.setConfig(config);
        }
        DiskManager manager(service, scheduler, {&store});
        QVERIFY(manager.start());
        auto disk = FakeDiskService::volume("sdb1", "Media", uuidA, "sdb");
        disk.description->autoMount = hintAuto;
        if (mounted)
            disk.description->volumePath = QUrl::fromLocalFile("/media/u/Media");
        service.add("h1", disk);
        // The disk was added after the start but before this first listing ended, so it counts as
        // present. The mount request is out as soon as the listing ends, without the clock moving.
        service.enumerate();
        QCOMPARE(service.pending.size(), mounts ? 1 : 0);
        service.answerAll();
        // Goes beyond both the scan window and the refresh delay, so that nothing left over from
        // the start can be mistaken for an effect of the restart below.
        scheduler.advance(DiskManager::initialScanWindow + DiskManager::flushDelay);

        // udisksd restarts: the volume, unmounted by the user meanwhile, stays so.
        service.remove("h1");
        disk.description->volumePath.reset();
        // While this is set, the service reports an added disk as already there and not as newly
        // arrived, as when it lists its volumes after a restart.
        service.present = true;
        service.add("h1", disk);
        service.present = false;
        service.enumerate();
        scheduler.advance(DiskManager::flushDelay * 2);
        // Holds for each row, also for those whose policy mounted the volume at the start.
        QCOMPARE(service.pending.size(), 0);
    }

    // The first enumeration draws the line between present and plugged in: a volume that
    // arrives after it, however soon, is a plug-in; one the enumeration reported whose file
    // system becomes known later is present (mounted by its policy, without a word).
    void arrivalsAroundTheFirstEnumeration_data()
    {
        QTest::addColumn<MountPolicy>("policy");
        QTest::addColumn<bool>("pluggedIn"); // else present, its file system known later
        QTest::addColumn<int>("mounts");
        QTest::addColumn<int>("heldBackReports");
        QTest::newRow("plugged in at 0.3 s, mount normally")
            << MountPolicy::mountNormally << true << 1 << 0;
        QTest::newRow("plugged in at 0.3 s, don't auto-mount")
            << MountPolicy::dontAutoMount << true << 0 << 1;
        QTest::newRow("present, probed late, mount normally")
            << MountPolicy::mountNormally << false << 1 << 0;
        // The policy is that of the second row, but the volume was there from the beginning, so it
        // is left unmounted without a report.
        QTest::newRow("present, probed late, don't auto-mount")
            << MountPolicy::dontAutoMount << false << 0 << 0;
    }

    void arrivalsAroundTheFirstEnumeration()
    {
        QFETCH(MountPolicy, policy);
        QFETCH(bool, pluggedIn);
        QFETCH(int, mounts);
        QFETCH(int, heldBackReports);

        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store(dir.path(), scheduler);
        AppConfig config;
        config.defaultPolicy = policy;
        store.setConfig(config);
        DiskManager manager(service, scheduler, {&store});
        // Counts the reports about volumes that were plugged in and held back by their policy.
        QSignalSpy heldBack(&manager, &DiskManager::notifyBlocked);
        QVERIFY(manager.start());
        auto disk = FakeDiskService::volume("sdb1", "Media", uuidA, "sdb");
        if (!pluggedIn) {
            auto probing = disk;
            // Not mountable yet, so no drive can be made of it, but the listing below has seen the
            // device and it counts as present from then on.
            probing.description->volumeMountable = false;
            service.add("h1", probing);
        }
        service.enumerate();
        // The end of the listing closes the initial scan at once; the scan window does not have to
        // pass first.
        QVERIFY(manager.initialScanDone());
        scheduler.advance(300ms);
        // The manager gets the same description either way, once as a new disk and once as a
        // change to a known one. Only this difference decides whether it is a plug-in.
        if (pluggedIn)
            service.add("h1", disk);
        else
            service.change("h1", disk);
        scheduler.advance(DiskManager::initialScanWindow + DiskManager::flushDelay);
        QCOMPARE(service.pending.size(), mounts);
        QCOMPARE(heldBack.count(), heldBackReports);
        // An arrival time is kept for the plugged-in volume alone. The late change of a present
        // one must not be timed as an arrival.
        QCOMPARE(manager.plugInGuard().appearedAt().contains("sdb1"), pluggedIn);
    }

    // Watching the shares starts GVfs with synchronous calls: it waits for the disk service's
    // first answer (or the bound), so that at login it never holds up the present volumes'
    // mounts; and it starts once.
    void sharesStartAfterTheFirstAnswer_data()
    {
        QTest::addColumn<FirstAnswer>("answer");
        // The virtual time after which the shares must have been started; zero means within the
        // service's answer itself.
        QTest::addColumn<std::chrono::milliseconds>("startedBy");
        QTest::newRow("drives listed") << FirstAnswer::enumerated << 0ms;
        QTest::newRow("service unavailable") << FirstAnswer::unavailable << 0ms;
        QTest::newRow("no answer: the bound")
            << FirstAnswer::none << std::chrono::milliseconds(DiskManager::initialScanWindow);
    }

    void sharesStartAfterTheFirstAnswer()
    {
        QFETCH(FirstAnswer, answer);
        QFETCH(std::chrono::milliseconds, startedBy);

        FakeDiskService service;
        VirtualScheduler scheduler;
        CountingShares shares;
        DiskManager manager(service, scheduler, {nullptr, &shares});
        QVERIFY(manager.start());
        // Checked straight after the start: the shares must not be touched inside it, before the
        // disk service has had a chance to answer.
        QCOMPARE(shares.starts, 0);
        if (answer == FirstAnswer::enumerated)
            service.enumerate();
        else if (answer == FirstAnswer::unavailable)
            Q_EMIT service.unavailable(QStringLiteral("not there"));
        // Tests the bound exactly: still nothing one millisecond before it, and started when it is
        // reached.
        if (startedBy > 0ms) {
            scheduler.advance(startedBy - 1ms);
            QCOMPARE(shares.starts, 0);
            scheduler.advance(1ms);
        }
        QCOMPARE(shares.starts, 1);
        // In the row without an answer this is the first listing, arriving after the bound has
        // already started the shares. In the others the bound passes after an answer. Neither may
        // start them a second time.
        service.enumerate();
        scheduler.advance(DiskManager::initialScanWindow * 2);
        QCOMPARE(shares.starts, 1);
    }
};

// Timers, answers from background threads and the QTRY waits need an event loop, so a core
// application is created, but no display is required.
QTEST_GUILESS_MAIN(TestDiskManager)
#include "tst_diskmanager.moc"
