/*
 * Checks the edits of the network shares and the texts shown about them. The ShareEdits functions
 * take a configuration and return a changed one without storing it; the helpers and tests assign
 * each result to the bed's store, and the next edit starts from there. ShareTexts then turns a
 * share, an address or a drive into what the editor displays. Shares are addressed by their id
 * throughout, whereas projects refer to them by drive id.
 */
#include "ActionsBed.h"
#include "settings/ShareConnectionTest.h"
#include "settings/ShareEdits.h"
#include "settings/ShareTexts.h"

#include <QTest>

// Lets the table of the mount picker hold a stored choice that may be unset.
Q_DECLARE_METATYPE(std::optional<ShareMountWay>)

namespace
{

// The edits as the Network tab makes them: each result assigned to the store.
QUuid add(ActionsBed& bed)
{
    // The addition carries both the new configuration and the id of the new share; nothing is
    // stored until setConfig.
    const ShareEdits::Addition addition = ShareEdits::added(bed.store.config());
    bed.store.setConfig(addition.config);
    return addition.id;
}

// No value means that there was no such share. The store is then left alone, which the write count
// in the removal test relies on.
bool remove(ActionsBed& bed, const QUuid& id)
{
    const std::optional<AppConfig> config = ShareEdits::removed(bed.store.config(), id);
    if (config)
        bed.store.setConfig(*config);
    return config.has_value();
}

// Gives one text for each project, its drive ids joined by commas, so a single comparison covers
// which ids are left, their order and which project holds them.
QStringList driveIDsOf(const AppConfig& config)
{
    QStringList ids;
    for (const Project& project : config.projects)
        ids.append(project.driveIDs.join(','));
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

// The network shares list and its editor: adding, removing, editing, and what it says about an
// address.
class TestShareEdits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addMakesAnUntestableNewShare()
    {
        ActionsBed bed;
        // An empty list has no first share, and that must come back as no value, not as a null id.
        QCOMPARE(ShareEdits::first(bed.store.config()), std::nullopt);
        const QUuid id = add(bed);
        const std::optional<NetworkShare> share = ShareEdits::find(bed.store.config(), id);
        QVERIFY(share);
        QCOMPARE(share->name, "New Share");
        // The address is only a scheme with no server, which is why canTest refuses the share
        // below.
        QCOMPARE(share->url, "smb://");
        QCOMPARE(share->user, std::nullopt);
        QVERIFY(!ShareConnectionTest::canTest(*share));
        QCOMPARE(ShareEdits::first(bed.store.config()), id);
    }

    void removeTakesTheShareOutOfEveryProject()
    {
        ActionsBed bed;
        const QUuid first = add(bed);
        const QUuid second = add(bed);
        // Read before the removal, because the share can no longer be found afterwards.
        const QString firstID = ShareEdits::find(bed.store.config(), first)->driveID();
        const QString secondID = ShareEdits::find(bed.store.config(), second)->driveID();
        AppConfig config = bed.store.config();
        Project film;
        // The share is listed twice here: both entries must go, and the unrelated "AAAA" must
        // stay.
        film.driveIDs = {secondID, "AAAA", secondID};
        Project promo;
        promo.driveIDs = {firstID, secondID};
        config.projects = {film, promo};
        bed.store.setConfig(config);

        QVERIFY(remove(bed, second));
        // film keeps "AAAA" and promo keeps the first share.
        QCOMPARE(driveIDsOf(bed.store.config()), (QStringList{"AAAA", firstID}));
        QCOMPARE(ShareEdits::first(bed.store.config()), first);

        QVERIFY(remove(bed, first));
        QVERIFY(bed.store.config().shares.isEmpty());
        QCOMPARE(ShareEdits::first(bed.store.config()), std::nullopt);
        // promo has lost its last member by now, but a project without drives is still kept.
        QCOMPARE(bed.store.config().projects.size(), 2);

        // Removing a share that is already gone must not cause a write.
        const quint64 writes = bed.store.writeCount();
        QVERIFY(!remove(bed, first));
        QCOMPARE(bed.store.writeCount(), writes);
    }

    void fieldsAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("user");
        QTest::newRow("a name") << "editor" << std::optional<QString>("editor");
        // Clearing the field stores no user name at all rather than an empty one; a single blank,
        // by contrast, is kept as a name.
        QTest::newRow("cleared: no user name") << "" << std::optional<QString>();
        QTest::newRow("a blank is kept") << " " << std::optional<QString>(" ");
        QTest::newRow("not trimmed") << " editor " << std::optional<QString>(" editor ");
    }

    void fieldsAreStoredAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, user);
        ActionsBed bed;
        // A second share that is never edited, to show that the edits reach only the share with
        // the given id.
        const QUuid other = add(bed);
        const QUuid id = add(bed);
        // Sets a user first, so that the "cleared" row proves a stored name is taken away and not
        // merely never set.
        bed.store.setConfig(ShareEdits::withUser(bed.store.config(), id, "someone"));
        bed.store.setConfig(ShareEdits::withUser(bed.store.config(), id, typed));
        bed.store.setConfig(ShareEdits::withName(bed.store.config(), id, " Studio NAS "));
        // Each edit starts from the store's current configuration; building on an older copy would
        // drop the edits made in between.
        bed.store.setConfig(
            ShareEdits::withAddress(bed.store.config(), id, " 192.168.1.10/Media "));
        const NetworkShare share = *ShareEdits::find(bed.store.config(), id);
        QCOMPARE(share.user, user);
        QCOMPARE(share.name, " Studio NAS ");
        QCOMPARE(share.url, " 192.168.1.10/Media ");
        // The other share still has its initial name and address and no value in the remaining
        // fields.
        QCOMPARE(*ShareEdits::find(bed.store.config(), other),
                 (NetworkShare{other, "New Share", "smb://", {}, {}, {}}));
    }

    void rowTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a name") << "Studio NAS"
                                << "Studio NAS";
        QTest::newRow("empty") << ""
                               << "Untitled";
        QTest::newRow("blanks only") << "   "
                                     << "Untitled";
        // The tab is replaced by the visible symbol U+2409, so it can be seen in the row.
        QTest::newRow("a tab shows as its picture") << "A\tB"
                                                    << "A\u2409B";
    }

    void rowTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        NetworkShare share;
        share.name = name;
        QCOMPARE(ShareTexts::rowTitle(share), expected);
    }

    void addressProblem_data()
    {
        QTest::addColumn<QString>("address");
        // The method below turns a missing problem into an empty text, so the rows need no
        // optional.
        QTest::addColumn<QString>("expected"); // empty: no problem
        const QString noServer = "The address needs a server, as in smb://192.168.1.10/ShareName.";
        const QString noShare =
            "Add the share's name after the server, as in smb://192.168.1.10/ShareName.";
        QTest::newRow("new share") << "smb://" << noServer;
        QTest::newRow("empty") << "" << noServer;
        QTest::newRow("blanks") << "   " << noServer;
        QTest::newRow("server only") << "smb://192.168.1.10" << noShare;
        // A slash with nothing after it is treated like no share name at all.
        QTest::newRow("server and slash") << "smb://nas/" << noShare;
        // The port is beyond 65535, so the address gets the message for unreadable ones and not
        // the one about a missing server.
        QTest::newRow("unreadable port")
            << "smb://nas:99999/Media"
            << "This address can't be read. Write it as smb://192.168.1.10/ShareName.";
        QTest::newRow("full smb") << "smb://192.168.1.10/Media"
                                  << "";
        QTest::newRow("no scheme") << " 192.168.1.10/Media "
                                   << "";
        // A blank may be typed as it is; it does not have to be percent-encoded.
        QTest::newRow("blank in the share name") << "smb://nas/Media A"
                                                 << "";
        QTest::newRow("nfs export") << "nfs://nas/export/media"
                                    << "";
    }

    void addressProblem()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(ShareTexts::addressProblem(address).value_or(QString()), expected);
    }

    void placeholderAndMountedAt()
    {
        QCOMPARE(ShareTexts::placeholder(false), "Click + to add a NAS share.");
        QCOMPARE(ShareTexts::placeholder(true), "Select a share.");
        Drive drive;
        QCOMPARE(ShareTexts::mountedAt(std::nullopt), std::nullopt);
        // A drive without a mount address gives no line, just like no drive.
        QCOMPARE(ShareTexts::mountedAt(drive), std::nullopt);
        // A local mount is shown as a plain path, without the file scheme, and its colon, comma
        // and equals signs stay as they are.
        drive.mountURL = QUrl::fromLocalFile("/run/user/1000/gvfs/smb-share:server=nas,share=m");
        QCOMPARE(ShareTexts::mountedAt(drive),
                 "Mounted at /run/user/1000/gvfs/smb-share:server=nas,share=m");
        // An address that is not a local file is shown whole, with the warning that folder-based
        // settings do not apply.
        drive.mountURL = QUrl("smb://nas/m");
        QCOMPARE(ShareTexts::mountedAt(drive),
                 "Mounted at smb://nas/m: no local folder \u2014 media and indexing settings do "
                 "not apply");
    }

    // The Mount picker: what it shows for a share and the line under it.
    void mountWay_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<ShareMountWay>>("stored");
        QTest::addColumn<bool>("tools"); // helper and both mount tools installed
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("note"); // a part of it
        // A typed variable, because the value streamed into a row must have exactly the column's
        // type, which a bare std::nullopt does not have.
        const std::optional<ShareMountWay> unset;
        QTest::newRow("default with the tools") << "smb://nas/m" << unset << true << 0 << "kernel";
        // With nothing stored the picker follows what is installed: index 0 with the tools, index
        // 1 without.
        QTest::newRow("default without") << "smb://nas/m" << unset << false << 1
                                         << "GVfs: Berthline's mount helper is not installed";
        QTest::newRow("chosen desktop") << "smb://nas/m" << std::optional(ShareMountWay::desktop)
                                        << true << 1 << "desktop's own";
        // The picker keeps showing the stored choice, index 0, although the tools are missing;
        // only the note tells that GVfs is used.
        QTest::newRow("chosen fast, no helper")
            << "smb://nas/m" << std::optional(ShareMountWay::fast) << false << 0
            << "GVfs: Berthline's mount helper";
        // Having the tools does not help here: with an afp address the picker stays on index 1.
        QTest::newRow("afp") << "afp://nas/m" << unset << true << 1 << "Only SMB and NFS";
    }
    void mountWay()
    {
        QFETCH(QString, address);
        QFETCH(std::optional<ShareMountWay>, stored);
        QFETCH(bool, tools);
        QFETCH(QString, note);
        ActionsBed bed;
        const QUuid id = add(bed);
        bed.store.setConfig(ShareEdits::withAddress(bed.store.config(), id, address));
        bed.store.setConfig(ShareEdits::withMountWay(bed.store.config(), id, stored));
        const NetworkShare share = *ShareEdits::find(bed.store.config(), id);
        QCOMPARE(share.mountWay, stored);
        // One flag sets all three tools, so a partly installed set is not covered by these rows.
        const KernelMountChoice::Tools installed{tools, tools, tools};
        // QTEST reads the expected value from the "index" column itself, so that column is not
        // fetched above.
        QTEST(ShareTexts::mountWayIndex(share, installed), "index");
        QVERIFY2(ShareTexts::mountWayNote(share, installed).contains(note),
                 qPrintable(ShareTexts::mountWayNote(share, installed)));
    }
};

QTEST_GUILESS_MAIN(TestShareEdits)
#include "tst_shareedits.moc"
