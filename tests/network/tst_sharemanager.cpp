/*
 * Drives a ShareManager with a scripted mount service, a recorded reachability probe and a
 * scheduler whose clock moves when a test advances it, so the outcome depends on no network and no
 * real waiting. The manager's requests pile up in lists, and a test answers them by calling the
 * stored callbacks, in the order and at the virtual moment it wants to examine. The shares and the
 * mounted volumes are plain lists that the manager reads again by itself, so a test edits them
 * first and then triggers a rescan, an announcement or an answer. A successful mount or unmount
 * therefore needs its volume list changed before the callback is called.
 */
#include "VirtualScheduler.h"
#include "network/KernelMounts.h"
#include "network/ShareManager.h"

#include <QSignalSpy>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

namespace
{

// The platform service as a script: the test sets the mounted volumes and answers mounts and
// unmounts when it chooses.
class FakeShareService final : public ShareService
{
public:
    // A mount request kept open: the manager goes on waiting until the test calls done, with no
    // value for success or with the error text.
    struct MountCall {
        QUrl url;
        NetworkShare share;
        MountDone done;
    };
    // Like MountCall, but answered with an outcome rather than a text, because a quiet mount has
    // to tell "needs a password" from other failures.
    struct QuietCall {
        QUrl url;
        NetworkShare share;
        QuietDone done;
    };
    struct UnmountCall {
        QUrl mountPoint;
        UnmountDone done;
    };

    QList<RemoteVolume> volumes() const override
    {
        // Counts the rescans, since each one reads the volumes. The counter is mutable because
        // volumes() is const.
        ++volumeReads;
        return mountedVolumes;
    }
    void mount(const QUrl& url, const NetworkShare& share, MountDone done) override
    {
        // The request is recorded and nothing else happens: mountedVolumes stays as it is until
        // the test changes it, so a mount can also hang or fail.
        mounts.append({url, share, std::move(done)});
    }
    void mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done) override
    {
        quietMounts.append({url, share, std::move(done)});
    }
    void unmount(const QUrl& mountPoint, UnmountDone done) override
    {
        unmounts.append({mountPoint, std::move(done)});
    }
    // Setting mountedVolumes tells the manager nothing. A test calls this afterwards to play a
    // platform that reports the change, or leaves it out to play one that doesn't.
    void announce() { Q_EMIT volumesChanged(); }

    QList<RemoteVolume> mountedVolumes;
    mutable int volumeReads = 0;
    QList<MountCall> mounts;
    QList<QuietCall> quietMounts;
    QList<UnmountCall> unmounts;
};

// One request to find out whether a server answers. Calling completion with true or false plays
// the server's answer or its silence.
struct ProbeCall {
    QString host;
    quint16 port;
    double timeout;
    ShareManager::ProbeCompletion completion;
};

// Sets no id, so each share keeps the one NetworkShare gives it. The tests count on two shares
// with the same address still having different drive ids.
NetworkShare makeShare(const QString& name, const QString& url,
                       std::optional<QString> user = std::nullopt)
{
    NetworkShare share;
    share.name = name;
    share.url = url;
    share.user = std::move(user);
    return share;
}

// A volume known not to be local, with a known server address. Both are needed for a match, so
// rows about other cases build their RemoteVolume by hand.
RemoteVolume network(const QString& mountPath, const QString& source)
{
    return {QUrl::fromLocalFile(mountPath), false, QUrl(source)};
}

QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

using MountedMap = QMap<QString, QUrl>;

} // namespace

// QtTest can carry a type through addColumn and QFETCH once it is declared as a metatype, and the
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<RemoteVolume>)
using Returned = QList<std::pair<QString, bool>>;
// The alias is needed here: the comma inside std::pair<QString, bool> would otherwise split the
// macro's argument in two.
Q_DECLARE_METATYPE(Returned)

class TestShareManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() and cleanup() around every test function and again around every data row,
    // so no row sees the manager, shares or probes of the one before.
    void init();
    void cleanup();

    void rescanMatchesVolumesToShares_data();
    void rescanMatchesVolumesToShares();
    void onChangeOnlyOnRealChange();
    void startWatchesVolumesAndEveryTenSeconds();
    void noSharesNoTimer();

    void drivesListEveryShare();
    void shareForDriveID();

    void mountInvalidAddress_data();
    void mountInvalidAddress();
    void mountProbesPort_data();
    void mountProbesPort();
    void mountUnreachable();
    void mountThroughService_data();
    void mountThroughService();

    void unmountNotMounted();
    void unmountResult_data();
    void unmountResult();

    void recentAnswerSparesTheProbe_data();
    void recentAnswerSparesTheProbe();
    void recentAnswerSuccessIsNotHeldBack();
    void recentAnswerHangingMountIsProbed();
    void lostShareComesBack_data();
    void lostShareComesBack();
    void lostShareChecksBackOff();

private:
    // Mounts the first share through the manager, with the server answering and the volume
    // announced, as a share mounted from the menu.
    void mountFirstShare();
    // The first share's volume disappears without anybody asking.
    void loseFirstShare();

    // Valid until m_manager is reset, so a test that destroys the manager early must not use it
    // afterwards.
    ShareManager& manager() { return *m_manager; }

    // Not renewed by init(): virtual time runs on from test to test, and a timer left behind would
    // show up in a later test's pendingCount(). Declared before m_manager so that it is destroyed
    // after it.
    VirtualScheduler m_scheduler;
    // The manager's configuration. It is read through a callback, so editing the list takes effect
    // at the manager's next look, without any notice.
    QList<NetworkShare> m_shares;
    // Points into the service that m_manager owns, and dangles as soon as the manager is gone.
    FakeShareService* m_service = nullptr;
    QList<ProbeCall> m_probes;
    std::unique_ptr<ShareManager> m_manager;
};

void TestShareManager::init()
{
    m_shares.clear();
    m_probes.clear();
    auto service = std::make_unique<FakeShareService>();
    // The raw pointer has to be taken before the service is moved into the manager, since the
    // unique_ptr is empty afterwards.
    m_service = service.get();
    // The manager gets a function for the shares, not a list, which is what lets a test add or
    // remove shares while the manager is running.
    m_manager = std::make_unique<ShareManager>(
        m_scheduler, [this] { return m_shares; }, std::move(service),
        [this](const QString& host, quint16 port, double timeout,
               ShareManager::ProbeCompletion completion) {
            // The probe never completes by itself. Until a test calls the stored completion, the
            // manager is in the state of waiting for the server.
            m_probes.append({host, port, timeout, std::move(completion)});
        });
}

void TestShareManager::cleanup()
{
    // Destroys the manager, and the fake service with it, while the scheduler is still there, so
    // the manager's timers are gone before the next test starts.
    m_manager.reset();
}

void TestShareManager::rescanMatchesVolumesToShares_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<RemoteVolume>>("volumes");
    QTest::addColumn<QList<int>>("matched");      // share indexes that end up mounted
    QTest::addColumn<QList<QUrl>>("mountPoints"); // their mount points, in the same order

    const QString media = QStringLiteral("/run/user/0/gvfs/smb-share:server=nas,share=media");

    // The addresses differ in scheme, case and trailing slash but mean the same folder, so a
    // single volume makes both shares count as mounted.
    QTest::newRow("two shares on the same host and path")
        << QStringList{"smb://nas/Media", "afp://NAS/media/"}
        << QList<RemoteVolume>{network(media, "smb://nas/media/")} << QList<int>{0, 1}
        << QList<QUrl>{file(media), file(media)};
    // The comparison ignores case in the host and in the path, including a path with an encoded
    // blank: MEDIA%20A equals media%20a.
    QTest::newRow("case differences")
        << QStringList{"smb://NAS.Local/MEDIA%20A"}
        << QList<RemoteVolume>{network("/mnt/a", "smb://nas.local/media%20a/")} << QList<int>{0}
        << QList<QUrl>{file("/mnt/a")};
    QTest::newRow("scheme, user and port do not matter")
        << QStringList{"afp://nas/Share"}
        << QList<RemoteVolume>{network("/mnt/s", "smb://editor@nas:1445/share")} << QList<int>{0}
        << QList<QUrl>{file("/mnt/s")};
    // The second volume's source matches the share exactly, and it is still passed over because it
    // is known to be local.
    QTest::newRow("local volume with the share's name")
        << QStringList{"smb://nas/Media"}
        << QList<RemoteVolume>{{file("/media/root/Media"), true, std::nullopt},
                               {file("/media/root/media"), true, QUrl("smb://nas/media")}}
        << QList<int>{} << QList<QUrl>{};
    // Not knowing whether a volume is local counts against it: a match needs a definite "not
    // local".
    QTest::newRow("locality unknown")
        << QStringList{"smb://nas/Media"}
        << QList<RemoteVolume>{{file("/mnt/m"), std::nullopt, QUrl("smb://nas/media")}}
        << QList<int>{} << QList<QUrl>{};
    // Without a source there is nothing to compare. The mount point's folder name is not used as a
    // substitute.
    QTest::newRow("network volume without its server address")
        << QStringList{"smb://nas/Media"}
        << QList<RemoteVolume>{{file("/mnt/m"), false, std::nullopt}} << QList<int>{}
        << QList<QUrl>{};
    // The whole path has to be equal. media2 merely begins with the share's path and media/sub
    // lies below it, so neither counts.
    QTest::newRow("other path or host")
        << QStringList{"smb://nas/Media"}
        << QList<RemoteVolume>{network("/mnt/a", "smb://nas/media2"),
                               network("/mnt/b", "smb://nas2/media"),
                               network("/mnt/c", "smb://nas/media/sub")}
        << QList<int>{} << QList<QUrl>{};
    // Both volumes match, and the one further down the list overwrites the first. The address
    // without a scheme matches like a complete one.
    QTest::newRow("a later volume wins")
        << QStringList{"nas/Media"}
        << QList<RemoteVolume>{network("/mnt/first", "smb://nas/media"),
                               network("/mnt/second", "nfs://nas/Media/")}
        << QList<int>{0} << QList<QUrl>{file("/mnt/second")};
    // The kernel's //host/path form is turned into a URL first and then compared by the same
    // rules, so NAS matches nas and the blank in the path does no harm.
    QTest::newRow("kernel CIFS mount")
        << QStringList{"nas/Media A"}
        << QList<RemoteVolume>{{file("/srv/media"), false,
                                KernelMounts::sourceURL("cifs", "//NAS/Media A")}}
        << QList<int>{0} << QList<QUrl>{file("/srv/media")};
    QTest::newRow("one volume, one of two shares")
        << QStringList{"smb://nas/Media", "smb://nas/Archive"}
        << QList<RemoteVolume>{network("/mnt/archive", "smb://nas/archive")} << QList<int>{1}
        << QList<QUrl>{file("/mnt/archive")};
    QTest::newRow("no shares") << QStringList{}
                               << QList<RemoteVolume>{network("/mnt/a", "smb://nas/media")}
                               << QList<int>{} << QList<QUrl>{};
}

void TestShareManager::rescanMatchesVolumesToShares()
{
    QFETCH(QStringList, addresses);
    QFETCH(QList<RemoteVolume>, volumes);
    QFETCH(QList<int>, matched);
    QFETCH(QList<QUrl>, mountPoints);

    // Appended in column order, so an index in matched is also an index into m_shares.
    for (const QString& address : addresses)
        m_shares.append(makeShare(address, address));
    m_service->mountedVolumes = volumes;

    manager().rescan();

    MountedMap expected;
    // Compared as a complete map, so a share that is mounted without being expected fails the row
    // just like one that is missing.
    for (qsizetype i = 0; i < matched.size(); ++i)
        expected.insert(m_shares[matched[i]].driveID(), mountPoints[i]);
    QCOMPARE(manager().mounted(), expected);
}

// The signal follows the map of mounted shares and not the rescans: it comes when an entry
// appears, moves or disappears, and stays away when a rescan finds what was there before.
void TestShareManager::onChangeOnlyOnRealChange()
{
    m_shares = {makeShare("Media", "smb://nas/Media")};
    const QString id = m_shares[0].driveID();
    QSignalSpy changes(m_manager.get(), &ShareManager::onChange);

    manager().rescan();
    QCOMPARE(changes.count(), 0); // empty before, empty now

    m_service->mountedVolumes = {network("/mnt/a", "smb://nas/media")};
    manager().rescan();
    QCOMPARE(changes.count(), 1);
    manager().rescan();
    QCOMPARE(changes.count(), 1);

    // The share stays mounted but at another place. That counts as a change, because whoever uses
    // the mount point has to hear of it.
    m_service->mountedVolumes = {network("/mnt/b", "smb://nas/media")};
    manager().rescan();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(manager().mounted().value(id), file("/mnt/b"));

    m_service->mountedVolumes.clear();
    manager().rescan();
    QCOMPARE(changes.count(), 3);
    QVERIFY(manager().mounted().isEmpty());

    // A share added to the configuration is found on the next rescan.
    m_service->mountedVolumes = {network("/mnt/b", "smb://nas/media")};
    // Both shares have the same address, so one rescan takes the map from empty to two entries and
    // still emits a single signal.
    m_shares.append(makeShare("Same", "smb://nas/media"));
    manager().rescan();
    QCOMPARE(changes.count(), 4);
    QCOMPARE(manager().mounted().size(), 2);
}

void TestShareManager::startWatchesVolumesAndEveryTenSeconds()
{
    m_shares = {makeShare("Media", "smb://nas/Media")};
    const QString id = m_shares[0].driveID();
    m_service->mountedVolumes = {network("/mnt/a", "smb://nas/media")};
    QSignalSpy changes(m_manager.get(), &ShareManager::onChange);

    // start() does a first rescan itself, before it returns: one read of the volumes and one
    // signal for the share found mounted.
    manager().start();
    QCOMPARE(m_service->volumeReads, 1);
    QCOMPARE(manager().mounted().value(id), file("/mnt/a"));
    QCOMPARE(changes.count(), 1);

    m_service->mountedVolumes.clear();
    // The announcement leads to a rescan within the call, with no time having to pass.
    m_service->announce();
    QCOMPARE(m_service->volumeReads, 2);
    QVERIFY(manager().mounted().isEmpty());
    QCOMPARE(changes.count(), 2);

    // Mounted behind our back with no announcement: found by the periodic rescan.
    m_service->mountedVolumes = {network("/mnt/c", "smb://nas/media")};
    // One millisecond short of the period nothing has been read yet. The next millisecond brings
    // the rescan, which pins the interval to exactly ten seconds.
    m_scheduler.advance(9999ms);
    QVERIFY(manager().mounted().isEmpty());
    m_scheduler.advance(1ms);
    QCOMPARE(manager().mounted().value(id), file("/mnt/c"));
    QCOMPARE(m_service->volumeReads, 3);

    m_scheduler.advance(10s);
    QCOMPARE(m_service->volumeReads, 4);
    // A jump over two periods runs both rescans, so the reads go from 4 to 6. Nothing has changed
    // on the volumes, so the signals stay at three: found, lost, found at /mnt/c.
    m_scheduler.advance(20s);
    QCOMPARE(m_service->volumeReads, 6);
    QCOMPARE(changes.count(), 3);

    // The timer dies with the manager.
    m_manager.reset();
    QCOMPARE(m_scheduler.pendingCount(), 0);
}

void TestShareManager::noSharesNoTimer()
{
    // Nothing to look for: nothing wakes the program up.
    manager().start();
    QCOMPARE(m_scheduler.pendingCount(), 0);
    m_scheduler.advance(60s);
    QCOMPARE(m_service->volumeReads, 1);

    // A share configured (the disk tracker asks for a rescan then): every ten seconds again.
    m_shares = {makeShare("Media", "smb://nas/Media")};
    // This rescan is the second read and arms the timer again. The third read comes from the timer
    // ten seconds later.
    manager().rescan();
    m_scheduler.advance(10s);
    QCOMPARE(m_service->volumeReads, 3);

    // And none once the last share is gone.
    m_shares.clear();
    m_scheduler.advance(10s);
    QCOMPARE(m_service->volumeReads, 4);
    QCOMPARE(m_scheduler.pendingCount(), 0);
}

void TestShareManager::drivesListEveryShare()
{
    QVERIFY(manager().drives().isEmpty());

    // The third share repeats the first one's address, to show that drives are listed per share
    // and not per server folder.
    m_shares = {makeShare("Media", "smb://nas/Media"), makeShare("Archive", "smb://nas/Archive"),
                makeShare("Media again", "smb://nas/Media")};
    m_service->mountedVolumes = {network("/mnt/m", "smb://nas/media")};
    manager().rescan();

    const QList<Drive> drives = manager().drives();
    QCOMPARE(drives.size(), 3);
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const Drive& drive = drives[i];
        // The drive id comes from the share's own id, in upper case and without braces, so
        // renaming a share or changing its address need not change it.
        QCOMPARE(drive.id, "net:" + m_shares[i].id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(drive.name, m_shares[i].name);
        QCOMPARE(drive.bsdName, QString());
        QCOMPARE(drive.physicalDisk, std::nullopt);
        QCOMPARE(drive.size, 0);
        QCOMPARE(drive.kind, Drive::Kind::network);
    }
    // The unmounted share is listed as well, just without a mount URL, and the two shares with one
    // address point to the same folder.
    QCOMPARE(drives[0].mountURL, file("/mnt/m"));
    QCOMPARE(drives[1].mountURL, std::nullopt);
    QCOMPARE(drives[2].mountURL, file("/mnt/m"));
    QVERIFY(drives[0].id != drives[2].id);
}

// The lookup compares the complete id literally, so a lower-cased id, a missing prefix or the bare
// prefix finds no share.
void TestShareManager::shareForDriveID()
{
    m_shares = {makeShare("Media", "smb://nas/Media", "editor"),
                makeShare("Archive", "smb://nas/Archive")};
    const QString id = m_shares[1].driveID();

    QCOMPARE(manager().share(id), m_shares[1]);
    QCOMPARE(manager().share(m_shares[0].driveID()), m_shares[0]);
    QCOMPARE(manager().share(id.toLower()), std::nullopt);
    QCOMPARE(manager().share(id.mid(4)), std::nullopt); // a local drive's id has no "net:"
    QCOMPARE(manager().share("net:"), std::nullopt);
}

void TestShareManager::mountInvalidAddress_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("empty") << "";
    QTest::newRow("scheme only") << "smb://";
    QTest::newRow("blanks") << "   ";
    // A port can be 65535 at most, so the URL parser rejects 99999 and the whole address is
    // invalid.
    QTest::newRow("not a URL") << "smb://nas:99999/x";
    QTest::newRow("no host") << "nas/a://b";
    QTest::newRow("blank in host") << " smb://na me/x";
}

void TestShareManager::mountInvalidAddress()
{
    QFETCH(QString, address);

    // The outer optional records whether the callback ran at all, which is separate from the
    // result it delivered.
    std::optional<std::pair<bool, std::optional<QString>>> answer;
    manager().mount(makeShare("Bad", address), [&](bool ok, std::optional<QString> message) {
        answer = {ok, message};
    });

    QVERIFY(answer); // at once, inside the call
    QCOMPARE(answer->first, false);
    // The address is quoted as the user typed it, not trimmed: the row with blanks expects a
    // message that ends in those blanks.
    QCOMPARE(answer->second, "Invalid address: " + address);
    QVERIFY(m_probes.isEmpty());
    QVERIFY(m_service->mounts.isEmpty());
}

void TestShareManager::mountProbesPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Each scheme has its own default port, and the host goes to the probe in lower case, unlike
    // in the message for an unreachable server.
    QTest::newRow("afp") << "afp://NAS/Media"
                         << "nas" << 548;
    QTest::newRow("nfs") << "nfs://10.0.0.5/export"
                         << "10.0.0.5" << 2049;
    QTest::newRow("smb") << "smb://nas/Media"
                         << "nas" << 445;
    // Blanks around the address are dropped and a missing scheme is taken as SMB, so " nas/Media "
    // leads to nas on port 445.
    QTest::newRow("no scheme") << " nas/Media "
                               << "nas" << 445;
    // A port written in the address takes the place of the scheme's default, so the server is
    // asked where it will be mounted.
    QTest::newRow("own port") << "smb://nas:1445/Media"
                              << "nas" << 1445;
}

void TestShareManager::mountProbesPort()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);

    bool answered = false;
    manager().mount(makeShare("Share", address),
                    [&](bool, std::optional<QString>) { answered = true; });

    QVERIFY(!answered);
    QCOMPARE(m_probes.size(), 1);
    QCOMPARE(m_probes[0].host, host);
    // QCOMPARE wants the same type on both sides, and the port is a quint16 while the column holds
    // an int.
    QCOMPARE(int(m_probes[0].port), port);
    QCOMPARE(m_probes[0].timeout, 3.0);
    QVERIFY(m_service->mounts.isEmpty()); // nothing is mounted before the server answered
}

void TestShareManager::mountUnreachable()
{
    // Counted, not just stored, so that a second answer to the same mount would be noticed.
    int answers = 0;
    std::pair<bool, std::optional<QString>> answer;
    manager().mount(makeShare("Media", "smb://NAS.local/Media"),
                    [&](bool ok, std::optional<QString> message) {
                        ++answers;
                        answer = {ok, message};
                    });
    QCOMPARE(m_probes.size(), 1);
    m_probes[0].completion(false);

    QCOMPARE(answers, 1);
    QCOMPARE(answer.first, false);
    // The host as the user typed it, not as the URL parser lower-cases it.
    QCOMPARE(answer.second, "NAS.local isn't reachable. Is the NAS on and on this network?");
    QVERIFY(m_service->mounts.isEmpty());
}

void TestShareManager::mountThroughService_data()
{
    QTest::addColumn<std::optional<QString>>("failure");

    QTest::newRow("mounted") << std::optional<QString>();
    QTest::newRow("refused") << std::optional<QString>("Share not found on the server.");
}

void TestShareManager::mountThroughService()
{
    QFETCH(std::optional<QString>, failure);

    // A leading blank, no scheme and a blank in the path: the service must still get a complete,
    // encoded URL, while the share itself is handed over unchanged.
    m_shares = {makeShare("Media", " nas/Media A", "editor")};
    const QString id = m_shares[0].driveID();
    int answers = 0;
    std::pair<bool, std::optional<QString>> answer;
    bool mountedWhenAnswered = false;
    manager().mount(m_shares[0], [&](bool ok, std::optional<QString> message) {
        ++answers;
        answer = {ok, message};
        // Looks at the manager from inside the callback, the one place where the order of rescan
        // and answer can be seen.
        mountedWhenAnswered = manager().mounted().contains(id);
    });
    QCOMPARE(m_probes.size(), 1);
    m_probes[0].completion(true);

    QCOMPARE(m_service->mounts.size(), 1);
    QCOMPARE(m_service->mounts[0].url, QUrl("smb://nas/Media%20A"));
    QCOMPARE(m_service->mounts[0].share, m_shares[0]);
    // The server having answered is not yet success: the caller hears nothing until the service
    // reports on the mount.
    QCOMPARE(answers, 0);

    // The mount point is learnt from the volumes, before the caller hears of the mount.
    if (!failure)
        m_service->mountedVolumes = {network("/mnt/media a", "smb://nas/media%20a/")};
    // After success the manager reads the volumes again, which is why the list was filled first.
    // The service's error text reaches the caller unchanged in the refused row.
    m_service->mounts[0].done(failure);

    QCOMPARE(answers, 1);
    QCOMPARE(answer.first, !failure);
    QCOMPARE(answer.second, failure);
    QCOMPARE(mountedWhenAnswered, !failure);
}

void TestShareManager::mountFirstShare()
{
    const QString mountPath = "/run/user/0/gvfs/smb-share:server=nas,share=media";
    manager().mount(m_shares[0], [](bool, std::optional<QString>) {});
    // A mount soon after the server's last answer starts without a probe, so there may be none to
    // complete.
    if (!m_probes.isEmpty())
        m_probes.takeFirst().completion(true);
    // A failed QVERIFY leaves this helper but not the test that called it, which then carries on
    // with the failure already recorded.
    QVERIFY(!m_service->mounts.isEmpty());
    m_service->mountedVolumes = {network(mountPath, "smb://nas/media")};
    // takeFirst() leaves the lists empty, so the calling test can count its own requests from
    // zero.
    m_service->mounts.takeFirst().done(std::nullopt);
    QVERIFY(manager().mounted().contains(m_shares[0].driveID()));
}

void TestShareManager::loseFirstShare()
{
    m_service->mountedVolumes.clear();
    // No unmount was requested, and that is how the manager tells a lost share from one that was
    // taken down on purpose.
    m_service->announce();
    QVERIFY(!manager().mounted().contains(m_shares[0].driveID()));
}

void TestShareManager::recentAnswerSparesTheProbe_data()
{
    QTest::addColumn<bool>("firstMounts");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("atOnce"); // the second mount starts without waiting for the probe

    QTest::newRow("mounted, a moment later") << true << 2 << true;
    // Four seconds are within the reuse time and five are past it, which brackets the limit from
    // both sides.
    QTest::newRow("mounted, just within the reuse time") << true << 4 << true;
    QTest::newRow("mounted, past the reuse time") << true << 5 << false;
    // Even one second later the server is asked again: its answer is reused only if the mount that
    // followed it worked.
    QTest::newRow("first mount failed") << false << 1 << false;
}

// A server that answered a moment ago is neither waited for nor asked again: the next mount
// starts at once. When that mount fails, the probe runs and decides what the failure means, so a
// server that died since is reported as unreachable, not as whatever the mount made of it.
void TestShareManager::recentAnswerSparesTheProbe()
{
    QFETCH(bool, firstMounts);
    QFETCH(int, secondsLater);
    QFETCH(bool, atOnce);

    // Two shares on one host: the answer is remembered for the server, so a mount of media spares
    // the probe for proxies.
    m_shares = {makeShare("Media", "smb://nas/media"), makeShare("Proxies", "smb://nas/proxies")};
    manager().mount(m_shares[0], [](bool, std::optional<QString>) {});
    QCOMPARE(m_probes.size(), 1);
    m_probes.takeFirst().completion(true);
    // The volume list stays empty here. What makes the answer reusable is the service reporting
    // success.
    m_service->mounts.takeFirst().done(firstMounts ? std::nullopt
                                                   : std::optional<QString>("Refused"));

    m_scheduler.advance(std::chrono::seconds(secondsLater));
    // Another share of the same server, whose server has died since.
    std::optional<std::pair<bool, std::optional<QString>>> answer;
    manager().mount(m_shares[1], [&](bool ok, std::optional<QString> message) {
        QVERIFY(!answer); // once
        answer = {ok, message};
    });
    // Exactly one of the two is under way: the mount if the earlier answer is reused, the probe if
    // it isn't.
    QCOMPARE(m_probes.size(), atOnce ? 0 : 1);
    QCOMPARE(m_service->mounts.size(), atOnce ? 1 : 0);
    if (atOnce) {
        // This text must not reach the caller. The failure starts the probe that was left out
        // before, and the probe's result decides the message.
        m_service->mounts.takeFirst().done(QStringLiteral("Connection refused"));
        QCOMPARE(m_probes.size(), 1);
    }
    QVERIFY(!answer); // a failure waits for the probe
    // In the rows with atOnce this is the probe made after the failed mount, in the others the one
    // made before any mount. Both end in the same message.
    m_probes.takeFirst().completion(false);
    QVERIFY(answer);
    QCOMPARE(answer->first, false);
    QCOMPARE(answer->second,
             QStringLiteral("nas isn't reachable. Is the NAS on and on this network?"));
    QVERIFY(m_service->mounts.isEmpty());
}

// With a recent answer, a mount that succeeds is reported at once and no probe is made at all:
// neither beside the mount nor once its grace has passed.
void TestShareManager::recentAnswerSuccessIsNotHeldBack()
{
    m_shares = {makeShare("Media", "smb://nas/media"), makeShare("Proxies", "smb://nas/proxies")};
    mountFirstShare();
    int answers = 0;
    manager().mount(m_shares[1], [&](bool ok, std::optional<QString>) {
        ++answers;
        QVERIFY(ok);
    });
    QCOMPARE(m_service->mounts.size(), 1);
    QCOMPARE(m_probes.size(), 0);
    m_service->mounts.takeFirst().done(std::nullopt);
    QCOMPARE(answers, 1);
    // Goes past the moment at which a mount still open would have its server probed, to show that
    // success has called that off.
    m_scheduler.advance(ShareManager::probeGrace + std::chrono::seconds(1));
    QCOMPARE(m_probes.size(), 0);
    QCOMPARE(answers, 1);
}

// With a recent answer, a mount that hangs (the server died just after it answered) is not
// waited on for as long as GVfs waits: the server is asked once the grace has passed, and its
// silence ends the wait. The mount's own late answer changes nothing.
void TestShareManager::recentAnswerHangingMountIsProbed()
{
    m_shares = {makeShare("Media", "smb://nas/media"), makeShare("Proxies", "smb://nas/proxies")};
    mountFirstShare();
    std::optional<std::pair<bool, std::optional<QString>>> answer;
    int answers = 0;
    manager().mount(m_shares[1], [&](bool ok, std::optional<QString> message) {
        ++answers;
        answer = {ok, message};
    });
    QCOMPARE(m_service->mounts.size(), 1);
    // One millisecond before the grace ends the server is still left alone, and the next
    // millisecond brings the single probe.
    m_scheduler.advance(ShareManager::probeGrace - std::chrono::milliseconds(1));
    QCOMPARE(m_probes.size(), 0);
    m_scheduler.advance(std::chrono::milliseconds(1));
    QCOMPARE(m_probes.size(), 1);
    m_probes.takeFirst().completion(false);
    QCOMPARE(answers, 1);
    QCOMPARE(answer->first, false);
    QCOMPARE(answer->second,
             QStringLiteral("nas isn't reachable. Is the NAS on and on this network?"));
    // The service can't take its request back, so its answer comes after the caller has been told.
    // It must lead neither to a second answer nor to another probe.
    m_service->mounts.takeFirst().done(QStringLiteral("Timed out"));
    QCOMPARE(answers, 1);
    QCOMPARE(m_probes.size(), 0); // asked once
}

void TestShareManager::lostShareComesBack_data()
{
    // Steps separated by commas, played in order after the share is lost. "answers" and "silent"
    // let one check run; "mounted", "needsPassword" and "failed" answer the quiet mount that an
    // "answers" before them started.
    QTest::addColumn<QString>("story");
    // The shareReturned signals expected over the whole story: the share's name and whether it is
    // mounted again.
    QTest::addColumn<Returned>("returned");
    QTest::addColumn<bool>("mountedAtEnd");

    QTest::newRow("server answers, no password needed")
        << "answers,mounted" << Returned{{"Media", true}} << true;
    // GVfs announces a new volume before the mount's own answer arrives.
    QTest::newRow("server answers, volume announced before the mount answers")
        << "answers,announced,mounted" << Returned{{"Media", true}} << true;
    // The false tells the user that the server is back but the share is not. No further attempt
    // follows, since it would meet the same question for a password.
    QTest::newRow("server answers, password needed: said once, nothing mounted")
        << "answers,needsPassword" << Returned{{"Media", false}} << false;
    QTest::newRow("server answers, mount fails: tried again at the next check")
        << "answers,failed,answers,mounted" << Returned{{"Media", true}} << true;
    QTest::newRow("silent server: nothing until it answers")
        << "silent,silent,answers,mounted" << Returned{{"Media", true}} << true;
    QTest::newRow("unmounted by the user first: never brought back")
        << "unmountFirst" << Returned{} << false;
    QTest::newRow("project turned off while away: never brought back")
        << "turnOff" << Returned{} << false;
    // The quiet mount can't be stopped once it has begun, so the manager lets it finish and then
    // unmounts the result, without a signal.
    QTest::newRow("turned off while being mounted again: unmounted again")
        << "answers,turnOff,mounted" << Returned{} << false;
    QTest::newRow("mounted by hand meanwhile: left alone, nothing said")
        << "byHand" << Returned{} << true;
}

// A share mounted here that goes away by itself is mounted again, quietly, once its server
// answers; one the user took down never is. Checks run on the ten-second rescan.
void TestShareManager::lostShareComesBack()
{
    QFETCH(QString, story);
    QFETCH(Returned, returned);
    QFETCH(bool, mountedAtEnd);

    m_shares = {makeShare("Media", "smb://nas/media")};
    const QString id = m_shares[0].driveID();
    const RemoteVolume volume =
        network("/run/user/0/gvfs/smb-share:server=nas,share=media", "smb://nas/media");
    // Has to come before the loss: the announcement and the ten-second rescans that carry the
    // checks are watched from here on.
    manager().start();
    Returned said;
    // Connected before the first mount, so a signal wrongly sent for that ordinary mount would end
    // up in said and fail the comparison.
    connect(&manager(), &ShareManager::shareReturned, this, [&](const QString& name, bool mounted) {
        said.append({name, mounted});
    });
    mountFirstShare();

    // This step replaces the loss itself, so it is played here and skipped in the loop below.
    if (story == "unmountFirst") {
        manager().unmount(m_shares[0], [](std::optional<UnmountFailure>) {});
        QCOMPARE(m_service->unmounts.size(), 1);
        m_service->mountedVolumes.clear();
        m_service->unmounts.takeFirst().done(std::nullopt);
    } else {
        loseFirstShare();
    }

    for (const QString& step : story.split(',')) {
        if (step == "unmountFirst")
            continue;
        if (step == "turnOff") {
            // The share isn't mounted at this point, so there may be nothing to unmount. What
            // counts is that the request withdraws the wish to have the share back.
            manager().unmount(m_shares[0], [](std::optional<UnmountFailure>) {});
            continue;
        }
        if (step == "byHand" || step == "announced") {
            m_service->mountedVolumes = {volume};
            m_service->announce();
            continue;
        }
        if (step == "answers" || step == "silent") {
            // Ten seconds bring exactly one rescan and with it one check. After a silent server or
            // a failed mount, the next step of this kind is the next check.
            m_scheduler.advance(10s);
            QCOMPARE(m_probes.size(), 1);
            QCOMPARE(m_probes[0].host, "nas");
            m_probes.takeFirst().completion(step == "answers");
            continue;
        }
        // Reached by the steps that answer a quiet mount. The manager must have started exactly
        // one, using the quiet call and not the ordinary one.
        QCOMPARE(m_service->quietMounts.size(), 1);
        QCOMPARE(m_service->quietMounts[0].share, m_shares[0]);
        QCOMPARE(m_service->quietMounts[0].url, QUrl("smb://nas/media"));
        using Outcome = ShareService::QuietOutcome;
        // Any step not named before ends up as failed, so a misspelt step would quietly play a
        // failure.
        const Outcome outcome = step == "mounted"         ? Outcome::mounted
                                : step == "needsPassword" ? Outcome::needsPassword
                                                          : Outcome::failed;
        // The volume has to be there before the answer, because the manager looks for it when the
        // mount is reported as done.
        if (outcome == Outcome::mounted)
            m_service->mountedVolumes = {volume};
        m_service->quietMounts.takeFirst().done(outcome);
    }
    // Whatever was left to undo is undone.
    if (!m_service->unmounts.isEmpty()) {
        // Expected where the share was turned off during its quiet mount. In a row that should end
        // mounted, an unmount would empty the list here and fail the check of mountedAtEnd.
        m_service->mountedVolumes.clear();
        m_service->unmounts.takeFirst().done(std::nullopt);
    }

    QCOMPARE(said, returned);
    QCOMPARE(manager().mounted().contains(id), mountedAtEnd);
    // Nothing more is looked for: the share is either back or left to the user.
    m_scheduler.advance(10min);
    QVERIFY(m_probes.isEmpty());
    QVERIFY(m_service->quietMounts.isEmpty());
    QVERIFY(m_service->unmounts.isEmpty());
}

// A server that stays away is asked at every rescan ten times, then once a minute, and after
// twelve hours not at all.
void TestShareManager::lostShareChecksBackOff()
{
    m_shares = {makeShare("Media", "smb://nas/media")};
    manager().start();
    mountFirstShare();
    loseFirstShare();

    // Advances in steps of one rescan period and answers each probe with silence before the next
    // rescan, so no check finds an earlier one still open. Returns the number of probes made.
    const auto probesWithin = [&](std::chrono::seconds span) {
        int count = 0;
        for (auto passed = 0s; passed < span; passed += 10s) {
            m_scheduler.advance(10s);
            while (!m_probes.isEmpty()) {
                ++count;
                m_probes.takeFirst().completion(false);
            }
        }
        return count;
    };
    QCOMPARE(probesWithin(100s), ShareManager::frequentChecks);
    // The tenth check was at 100 s and the next is due a minute later, at 160 s. So the 50 s up to
    // 150 s bring none, and the 10 s after that bring one.
    QCOMPARE(probesWithin(50s), 0);
    QCOMPARE(probesWithin(10s), 1);
    QCOMPARE(probesWithin(10min), 10);
    // 12 min 40 s have passed; the last check is due before 12 hours.
    probesWithin(std::chrono::seconds(12h) - 760s);
    QCOMPARE(probesWithin(1h), 0);
    QVERIFY(m_service->quietMounts.isEmpty());
}

void TestShareManager::unmountNotMounted()
{
    m_shares = {makeShare("Media", "smb://nas/Media")};
    // The outer optional says that an answer came. The inner one is empty for success and holds
    // the failure otherwise.
    std::optional<std::optional<UnmountFailure>> answer;
    manager().unmount(m_shares[0], [&](std::optional<UnmountFailure> f) { answer = f; });

    QVERIFY(answer);
    // Unmounting what isn't mounted counts as success and is answered inside the call, without
    // troubling the service.
    QCOMPARE(*answer, std::nullopt);
    QVERIFY(m_service->unmounts.isEmpty());
}

void TestShareManager::unmountResult_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("serviceBusy");
    QTest::addColumn<bool>("busy");

    QTest::newRow("unmounted") << false << "" << false << false;
    // The text doesn't contain "in use", so here the service's own flag alone makes the failure a
    // busy one.
    QTest::newRow("service says busy") << true << "Device or resource busy" << true << true;
    // The other way round: the flag is off and the wording decides, compared without regard to
    // case. Either sign is enough.
    QTest::newRow("\"in use\" in the text, any case")
        << true << "The volume is IN USE by Avid" << false << true;
    QTest::newRow("other refusal") << true << "Permission denied" << false << false;
}

void TestShareManager::unmountResult()
{
    QFETCH(bool, fails);
    QFETCH(QString, message);
    QFETCH(bool, serviceBusy);
    QFETCH(bool, busy);

    m_shares = {makeShare("Media", "smb://nas/Media")};
    m_service->mountedVolumes = {network("/mnt/m", "smb://nas/media")};
    manager().rescan();

    std::optional<std::optional<UnmountFailure>> answer;
    // Starts as true so that the successful row passes only if the callback has really looked and
    // found the share gone.
    bool mountedWhenAnswered = true;
    manager().unmount(m_shares[0], [&](std::optional<UnmountFailure> f) {
        answer = f;
        mountedWhenAnswered = !manager().mounted().isEmpty();
    });
    QCOMPARE(m_service->unmounts.size(), 1);
    QCOMPARE(m_service->unmounts[0].mountPoint, file("/mnt/m"));
    QVERIFY(!answer);

    // After a refusal the volume stays in the list, so the rescan still finds the share mounted.
    if (!fails)
        m_service->mountedVolumes.clear();
    m_service->unmounts[0].done(
        fails ? std::optional(ShareService::UnmountError{message, serviceBusy}) : std::nullopt);

    QVERIFY(answer);
    QCOMPARE(mountedWhenAnswered, fails); // rescanned before the answer
    if (!fails) {
        QCOMPARE(*answer, std::nullopt);
        return;
    }
    QVERIFY(answer->has_value());
    // The first dereference opens the answer, the second the failure in it. Both are known to be
    // filled by the two checks above.
    const UnmountFailure& failure = **answer;
    // The failure carries the drive as the manager lists it, still with its mount point, so a
    // caller can name it and try again.
    QCOMPARE(failure.drive, manager().drives().value(0));
    QCOMPARE(failure.drive.mountURL, file("/mnt/m"));
    QCOMPARE(failure.message, message);
    QCOMPARE(failure.busy, busy);
    // Stays empty even in the busy rows: the manager reports that the volume is in use, not by
    // which program.
    QVERIFY(failure.blockingApps.isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestShareManager)
#include "tst_sharemanager.moc"
