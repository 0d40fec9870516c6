/*
 * Checks how MediaSettings publishes a drive's Avid state and applies remembered policies, with a
 * temporary folder playing the volume. Each test builds its own Harness, so nothing carries over
 * between tests or data rows. Entries are created in the folder, policies go in through
 * remember(), a MediaSettings call acts on the drive, and the outcome is read back from the
 * folder's snapshot, the published states and the count of avidStatesChanged. Switching and
 * indexing may finish after the call, so the tests wait with QTRY_VERIFY, switchAvid or
 * waitForIndexing before they compare.
 */
#include "MediaTestSupport.h"
#include "VirtualScheduler.h"
#include "VolumeFixture.h"
#include "config/ConfigStore.h"
#include "media/MediaSettings.h"
#include "platform/Background.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using AvidMedia::State;

Q_DECLARE_METATYPE(std::optional<AvidPolicy>)
Q_DECLARE_METATYPE(std::optional<SpotlightPolicy>)

namespace
{

// A remembered drive's policies, or a drive that was never remembered.
struct Remembered {
    // When false, remember() leaves the drive out of the configuration and ignores the two
    // policies below.
    bool known = false;
    // Empty means that no policy is stored, which the tests keep apart from a stored "leave".
    std::optional<AvidPolicy> avid;
    std::optional<SpotlightPolicy> spotlight;
};

// The media settings of one drive whose volume is a fixture folder.
struct Harness {
    // The order of these members matters: store needs the folder and the scheduler, background the
    // scheduler, and settings both store and background. Destruction runs the other way, so
    // settings goes before what it was built on.
    QTemporaryDir configFolder;
    VirtualScheduler scheduler;
    ConfigStore store{configFolder.path(), scheduler};
    Background background{scheduler};
    MediaSettings settings{store, background};
    VolumeFixture volume;
    Drive drive;

    Harness()
    {
        drive.id = QStringLiteral("0B9C5A3E-1111-4A2B-9C3D-AAAAAAAAAAAA");
        drive.bsdName = QStringLiteral("sdb1");
        drive.name = QStringLiteral("Media");
        drive.mountURL = volume.url();
    }

    // Stores a configuration with one or two drives, replacing what was there. The harness drive
    // comes second and is added just when it is known.
    void remember(const Remembered& remembered)
    {
        AppConfig config;
        KnownDrive other; // a different drive with the opposite wishes must not be taken
        other.id = QStringLiteral("0B9C5A3E-2222-4A2B-9C3D-BBBBBBBBBBBB");
        // Same name and first in the list, so a lookup by name or by position would find this
        // drive instead; the id alone tells them apart.
        other.name = drive.name;
        other.avid = AvidPolicy::active;
        other.spotlight = SpotlightPolicy::on;
        config.knownDrives << other;
        if (remembered.known) {
            KnownDrive known;
            known.id = drive.id;
            known.name = drive.name;
            known.avid = remembered.avid;
            known.spotlight = remembered.spotlight;
            config.knownDrives << known;
        }
        store.setConfig(config);
    }

    // The same drive, id included, as it looks when it isn't mounted. The harness drive keeps its
    // URL, so a test can use both.
    Drive unmounted() const
    {
        Drive copy = drive;
        copy.mountURL.reset();
        return copy;
    }
};

} // namespace

// Lets Remembered be a test data column. The macro has to stand at global scope, after the type
// and outside the unnamed namespace.
Q_DECLARE_METATYPE(Remembered)

// The published Avid states and the policies applied when a drive mounts.
class TestMediaSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The signal count runs 1, 1, 2, 3, 4, 4: first reading, same again, renamed to OFF, renamed
    // to off, unmounted, still unmounted.
    void refreshAvidNotifiesOnlyOnChange()
    {
        Harness h;
        QVERIFY(h.volume.create({"d:Avid MediaFiles"}));
        QSignalSpy changed(&h.settings, &MediaSettings::avidStatesChanged);

        h.settings.refreshAvid(h.drive);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.settings.avidStates().value(h.drive.id), State::active());
        h.settings.refreshAvid(h.drive);
        QCOMPARE(changed.count(), 1);

        // A rename made by hand is seen at the next refresh; the name found is part of the state.
        QVERIFY(QDir(h.volume.path()).rename("Avid MediaFiles", "Avid MediaFiles OFF"));
        h.settings.refreshAvid(h.drive);
        QCOMPARE(changed.count(), 2);
        // Just the letter case changes. Both names mean inactive, but the state holds the name as
        // found, so this counts as a change.
        QVERIFY(QDir(h.volume.path()).rename("Avid MediaFiles OFF", "Avid MediaFiles off"));
        h.settings.refreshAvid(h.drive);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(h.settings.avidStates().value(h.drive.id), State::inactive("Avid MediaFiles off"));

        // Refreshing a drive without a mount URL drops its entry, which is a change; doing it
        // again finds no entry and stays silent.
        h.settings.refreshAvid(h.unmounted());
        QCOMPARE(changed.count(), 4);
        QVERIFY(h.settings.avidStates().isEmpty());
        h.settings.refreshAvid(h.unmounted());
        QCOMPARE(changed.count(), 4);
    }

    // avidState answers from what the last refresh stored, so it can lag behind the volume until
    // refreshAvid or a switch updates it.
    void avidStateNeverReadsTheDisk()
    {
        Harness h;
        QCOMPARE(h.settings.avidState(h.drive), std::nullopt); // not read yet
        QVERIFY(h.volume.create({"d:Avid MediaFiles"}));
        h.settings.refreshAvid(h.drive);
        QVERIFY(QDir(h.volume.path()).rename("Avid MediaFiles", "Avid MediaFiles OFF"));
        // The folder is already called "Avid MediaFiles OFF" here, yet the stored answer is still
        // active.
        QCOMPARE(h.settings.avidState(h.drive), std::optional<State>(State::active()));
        // The entry stored under this id doesn't count: a drive passed without a mount URL has no
        // state.
        QCOMPARE(h.settings.avidState(h.unmounted()), std::nullopt);
    }

    void setAvid()
    {
        Harness h;
        QVERIFY(h.volume.create({"d:Avid MediaFiles"}));
        QSignalSpy changed(&h.settings, &MediaSettings::avidStatesChanged);

        // A rename on the volume, which may be a dead share: never inside the call.
        bool answered = false;
        h.settings.setAvid(false, h.drive, [&](const std::optional<QString>&) { answered = true; });
        // Checked before any events are processed, so an answer given inside setAvid itself would
        // show up here.
        QVERIFY(!answered);
        QCOMPARE(changed.count(), 0);
        // Processes events until the answer arrives; by then the rename is done and the new state
        // is published, as the next checks require.
        QTRY_VERIFY(answered);
        QCOMPARE(h.volume.snapshot(), QStringList{"d:Avid MediaFiles OFF"});
        QCOMPARE(h.settings.avidState(h.drive),
                 std::optional<State>(State::inactive("Avid MediaFiles OFF")));
        // One switch gives one signal. Nothing was published before, so the first state counts as
        // a change, and switching back makes it two.
        QCOMPARE(changed.count(), 1);

        QCOMPARE(switchAvid(h.settings, true, h.drive), std::nullopt);
        QCOMPARE(h.settings.avidState(h.drive), std::optional<State>(State::active()));
        QCOMPARE(changed.count(), 2);
    }

    // The state shown follows the disk even when the switch failed.
    void setAvidRefreshesAfterAnError()
    {
        Harness h;
        // One folder is off and one is active, so the first switch has just the OMFI folder to
        // rename, to "OMFI MediaFiles OFF".
        QVERIFY(h.volume.create({"d:Avid MediaFiles OFF", "d:OMFI MediaFiles"}));
        QCOMPARE(switchAvid(h.settings, false, h.drive), std::nullopt);
        QVERIFY(h.volume.create({"d:OMFI MediaFiles"})); // a new active folder beside the OFF ones
        // That name is taken now, so the rename is refused and the error names both the target and
        // the drive.
        QCOMPARE(switchAvid(h.settings, false, h.drive),
                 QString("OMFI MediaFiles OFF already exists on Media"));
        // An active folder next to OFF ones is a conflict. The state was inactive after the first
        // switch, so this value proves that the failed one read the volume again.
        QCOMPARE(h.settings.avidState(h.drive), std::optional<State>(State::conflict()));
    }

    void setAvidOnUnmountedDrive()
    {
        Harness h;
        QVERIFY(h.volume.create({"d:Avid MediaFiles"}));
        h.settings.refreshAvid(h.drive);
        // Created after the refresh, so that its signal isn't counted.
        QSignalSpy changed(&h.settings, &MediaSettings::avidStatesChanged);

        QCOMPARE(switchAvid(h.settings, false, h.unmounted()), QString("Media isn't mounted."));
        QCOMPARE(changed.count(), 0);
        // Unlike refreshAvid, a refused switch keeps the state stored for this id.
        QCOMPARE(h.settings.avidStates().value(h.drive.id), State::active());
        QCOMPARE(h.volume.snapshot(), QStringList{"d:Avid MediaFiles"});
    }

    void forget()
    {
        Harness h;
        // The volume has no media folder, but reading it still stores an entry, which gives
        // forget() something to remove below.
        h.settings.refreshAvid(h.drive);
        QSignalSpy changed(&h.settings, &MediaSettings::avidStatesChanged);
        // An id without an entry changes nothing and sends no signal.
        h.settings.forget("0B9C5A3E-2222-4A2B-9C3D-BBBBBBBBBBBB");
        QCOMPARE(changed.count(), 0);
        h.settings.forget(h.drive.id);
        QCOMPARE(changed.count(), 1);
        QVERIFY(h.settings.avidStates().isEmpty());
    }

    void applyOnMountAvid_data()
    {
        QTest::addColumn<Remembered>("remembered");
        QTest::addColumn<bool>("pending"); // in avidActivateOnMount
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<State>("state");

        const Remembered unknown;
        // The drive is in the configuration but has no wish about its media folder.
        const Remembered noPolicy{true, {}, {}};
        const Remembered leave{true, AvidPolicy::leave, {}};
        const Remembered active{true, AvidPolicy::active, {}};
        const Remembered inactive{true, AvidPolicy::inactive, {}};
        const QStringList on{"d:Avid MediaFiles"};
        const QStringList off{"d:Avid MediaFiles OFF"};
        const QStringList both{"d:Avid MediaFiles", "d:Avid MediaFiles OFF"};
        const State offState = State::inactive("Avid MediaFiles OFF");

        // The other remembered drive wants its media active, so this folder would lose its OFF if
        // that drive's policy were taken.
        QTest::newRow("unknown drive") << unknown << false << off << off << offState;
        QTest::newRow("no policy") << noPolicy << false << off << off << offState;
        QTest::newRow("leave, inactive") << leave << false << off << off << offState;
        QTest::newRow("leave, active") << leave << false << on << on << State::active();
        QTest::newRow("active, inactive") << active << false << off << on << State::active();
        QTest::newRow("active, already active") << active << false << on << on << State::active();
        // A folder gets its own name back: "OMFI MediaFiles OFF" becomes "OMFI MediaFiles", not
        // the Avid name.
        QTest::newRow("active, OMFI inactive")
            << active << false << QStringList{"d:OMFI MediaFiles OFF"}
            << QStringList{"d:OMFI MediaFiles"} << State::active();
        QTest::newRow("inactive, active") << inactive << false << on << off << offState;
        QTest::newRow("inactive, already inactive") << inactive << false << off << off << offState;
        // With both names present neither policy renames anything; the two folders stay and the
        // state reports the conflict.
        QTest::newRow("inactive, conflict")
            << inactive << false << both << both << State::conflict();
        QTest::newRow("active, conflict") << active << false << both << both << State::conflict();
        QTest::newRow("active, no media folder") << active << false << QStringList{"d:Footage"}
                                                 << QStringList{"d:Footage"} << State::none();
        // An id in avidActivateOnMount wins over the stored policy for this mount, and the next
        // row shows that it needs no remembered drive.
        QTest::newRow("pending overrides inactive")
            << inactive << true << off << on << State::active();
        QTest::newRow("pending on an unknown drive")
            << unknown << true << off << on << State::active();
        // The folder is already as the pending wish wants it, and the stored inactive policy must
        // not hide it afterwards.
        QTest::newRow("pending, inactive, already active")
            << inactive << true << on << on << State::active();
    }

    void applyOnMountAvid()
    {
        QFETCH(Remembered, remembered);
        QFETCH(bool, pending);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, after);
        QFETCH(State, state);
        Harness h;
        h.remember(remembered);
        QVERIFY(h.volume.create(entries));
        // Two ids wait: this drive's and another's. Applying must take out just its own, so the
        // list goes from 2 to 1.
        if (pending)
            h.settings.avidActivateOnMount()
                << h.drive.id << "0B9C5A3E-2222-4A2B-9C3D-BBBBBBBBBBBB";

        h.settings.applyOnMount(h.drive);
        QVERIFY(h.settings.waitForIndexing(10'000));
        // snapshot() is sorted as text, so the expected list has to be sorted too.
        after.sort();
        QCOMPARE(h.volume.snapshot(), after);
        QCOMPARE(h.settings.avidState(h.drive), std::optional<State>(state));
        QVERIFY(!h.settings.avidActivateOnMount().contains(h.drive.id));
        QCOMPARE(h.settings.avidActivateOnMount().size(), pending ? 1 : 0);
    }

    // The wish stays for the next time the drive mounts.
    void applyOnMountOnUnmountedDrive()
    {
        Harness h;
        h.remember({true, AvidPolicy::inactive, SpotlightPolicy::off});
        h.settings.avidActivateOnMount() << h.drive.id;
        QSignalSpy changed(&h.settings, &MediaSettings::avidStatesChanged);
        // Without a mount URL nothing is applied: no state is published, and the id stays in the
        // waiting list.
        h.settings.applyOnMount(h.unmounted());
        QVERIFY(h.settings.waitForIndexing(10'000));
        QVERIFY(h.settings.avidActivateOnMount().contains(h.drive.id));
        QCOMPARE(changed.count(), 0);
        QVERIFY(h.settings.avidStates().isEmpty());
    }

    // A share that GVfs mounted without a local folder has nothing to switch: nothing is tried,
    // and the wish stays for a mount that has one.
    void applyOnMountWithoutLocalFolder()
    {
        Harness h;
        h.remember({true, AvidPolicy::inactive, SpotlightPolicy::off});
        h.settings.avidActivateOnMount() << h.drive.id;
        Drive share = h.drive;
        share.kind = Drive::Kind::network;
        // The mount URL is set here, unlike in the test above, but it doesn't lead to a local
        // folder.
        share.mountURL = QUrl("smb://nas/media");
        QSignalSpy changed(&h.settings, &MediaSettings::avidStatesChanged);
        h.settings.applyOnMount(share);
        QVERIFY(h.settings.waitForIndexing(10'000));
        // Gives work queued on the scheduler its turn, so that a late attempt would show in the
        // checks below.
        h.scheduler.runPending();
        QVERIFY(h.settings.avidActivateOnMount().contains(h.drive.id));
        QCOMPARE(changed.count(), 0);
        QVERIFY(h.settings.avidStates().isEmpty());
    }

    void applyOnMountIndexing_data()
    {
        QTest::addColumn<Remembered>("remembered");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("after");

        const QStringList none{"d:Footage"};
        // Both are empty files. The footage folder beside them must come through unchanged in the
        // rows that use it.
        const QStringList markers{"d:Footage", "z:.metadata_never_index", "z:.trackerignore"};
        const auto policy = [](std::optional<SpotlightPolicy> spotlight) {
            return Remembered{true, {}, spotlight};
        };

        QTest::newRow("off writes the markers") << policy(SpotlightPolicy::off) << none << markers;
        QTest::newRow("on removes the markers") << policy(SpotlightPolicy::on) << markers << none;
        // .trackerignore alone already counts as off, so the second marker isn't added.
        QTest::newRow("off, already off")
            << policy(SpotlightPolicy::off) << QStringList{"z:.trackerignore"}
            << QStringList{"z:.trackerignore"};
        // .metadata_never_index alone still counts as on, so there is nothing to switch and the
        // file stays. Together with the row above, this shows that .trackerignore decides.
        QTest::newRow("on, already on")
            << policy(SpotlightPolicy::on) << QStringList{"z:.metadata_never_index"}
            << QStringList{"z:.metadata_never_index"};
        QTest::newRow("leave, none") << policy(SpotlightPolicy::leave) << none << none;
        QTest::newRow("leave, markers") << policy(SpotlightPolicy::leave) << markers << markers;
        QTest::newRow("no policy") << policy(std::nullopt) << none << none;
        QTest::newRow("unknown drive, none") << Remembered{} << none << none;
        // The other remembered drive wants indexing on, so the markers would vanish if its policy
        // were taken for this one.
        QTest::newRow("unknown drive, markers") << Remembered{} << markers << markers;
    }

    void applyOnMountIndexing()
    {
        QFETCH(Remembered, remembered);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, after);
        Harness h;
        h.remember(remembered);
        QVERIFY(h.volume.create(entries));
        h.settings.applyOnMount(h.drive);
        QVERIFY(h.settings.waitForIndexing(10'000));
        after.sort();
        QCOMPARE(h.volume.snapshot(), after);
    }

    // A view reacting to the new state may edit the configuration while the policies are applied.
    void configurationChangedByAnObserver()
    {
        Harness h;
        h.remember({true, AvidPolicy::inactive, SpotlightPolicy::off});
        QVERIFY(h.volume.create({"d:Avid MediaFiles"}));
        // Publishing the inactive state runs this and replaces the configuration that the policies
        // came from.
        connect(&h.settings, &MediaSettings::avidStatesChanged, &h.settings,
                [&h] { h.store.setConfig(AppConfig()); });
        h.settings.applyOnMount(h.drive);
        QVERIFY(h.settings.waitForIndexing(10'000));
        // Both wishes were carried out, the markers included, although the configuration was
        // replaced along the way.
        QCOMPARE(h.volume.snapshot(), QStringList({"d:Avid MediaFiles OFF",
                                                   "z:.metadata_never_index", "z:.trackerignore"}));
    }
};

// Runs on a QCoreApplication, which is enough for the event processing that the waits rely on. The
// moc file is included below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestMediaSettings)
#include "tst_mediasettings.moc"
