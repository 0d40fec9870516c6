// Which shares are mounted by the kernel through the mount helper, which through GVfs and why,
// and the options the helper is given; and the service switch that follows the choice.
#include "ScriptedShares.h"
#include "network/KernelMountChoice.h"
#include "network/ShareServiceSwitch.h"

#include <QTest>

using KernelMountChoice::Choice;
using KernelMountChoice::Tools;

// QtTest keeps the cells of a data table by meta type; these two declarations let the optional and
// Tools be used as columns in addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<ShareMountWay>)
Q_DECLARE_METATYPE(KernelMountChoice::Tools)

class TestKernelMountChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<ShareMountWay>>("way");
        QTest::addColumn<Tools>("tools");
        QTest::addColumn<bool>("kernel");
        QTest::addColumn<QString>("why"); // a part of the reason, empty for none

        // The flags go by position, as the rows below show: the mount helper, mount.cifs,
        // mount.nfs.
        const Tools all{true, true, true};
        // An empty optional is a share with no way chosen; the URL's scheme and the tools decide
        // for it.
        const std::optional<ShareMountWay> unset;
        QTest::newRow("smb, tools there") << "smb://nas/media" << unset << all << true << "";
        QTest::newRow("nfs, tools there") << "nfs://nas/srv" << unset << all << true << "";
        QTest::newRow("chosen fast")
            << "smb://nas/media" << std::optional(ShareMountWay::fast) << all << true << "";
        // A way the user chose needs no explanation, so the reason stays empty although the kernel
        // is not used.
        QTest::newRow("chosen desktop")
            << "smb://nas/media" << std::optional(ShareMountWay::desktop) << all << false << "";
        QTest::newRow("afp") << "afp://nas/media" << unset << all << false << "SMB and NFS";
        QTest::newRow("no helper")
            << "smb://nas/media" << unset << Tools{false, true, true} << false << "mount helper";
        // Choosing fast does not override a missing tool: the outcome and the reason are those of
        // the row before, where nothing was chosen.
        QTest::newRow("chosen fast, no helper")
            << "smb://nas/media" << std::optional(ShareMountWay::fast) << Tools{false, true, true}
            << false << "mount helper";
        QTest::newRow("no mount.cifs")
            << "smb://nas/media" << unset << Tools{true, false, true} << false << "cifs-utils";
        // A missing tool counts for its own protocol alone: without mount.cifs an NFS share still
        // goes to the kernel.
        QTest::newRow("no mount.cifs, nfs share")
            << "nfs://nas/srv" << unset << Tools{true, false, true} << true << "";
        QTest::newRow("no mount.nfs")
            << "nfs://nas/srv" << unset << Tools{true, true, false} << false << "nfs-common";
    }
    void choice()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<ShareMountWay>, way);
        QFETCH(Tools, tools);
        QFETCH(QString, why);
        NetworkShare share;
        share.mountWay = way;
        // The tools are passed in as a value, so a row can stand for a machine that lacks one of
        // them.
        const Choice choice = KernelMountChoice::choose(share, QUrl(url), tools);
        QTEST(choice.kernel, "kernel");
        // An expected reason that is empty needs a check of its own, because every string contains
        // the empty one and contains() would let any reason pass.
        if (why.isEmpty())
            QVERIFY2(choice.why.isEmpty(), qPrintable(choice.why));
        else
            QVERIFY2(choice.why.contains(why), qPrintable(choice.why));
    }

    void options_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariantMap>("own");
        QTest::addColumn<QVariantMap>("options");
        QTest::newRow("smb defaults")
            << "smb://nas/media" << QVariantMap{}
            << QVariantMap{{"vers", "3"}, {"actimeo", 1}, {"echo_interval", 10}};
        // The maps are merged key by key: actimeo goes from 1 to 0, nobrl is added, and vers and
        // echo_interval keep their defaults.
        QTest::newRow("the studio's replace them one by one")
            << "smb://nas/db" << QVariantMap{{"nobrl", true}, {"actimeo", 0}}
            << QVariantMap{{"vers", "3"}, {"actimeo", 0}, {"echo_interval", 10}, {"nobrl", true}};
        // Nothing is added for NFS, so the share's own map comes out as it went in.
        QTest::newRow("nfs has no defaults")
            << "nfs://nas/srv" << QVariantMap{{"vers", "4.2"}} << QVariantMap{{"vers", "4.2"}};
    }
    void options()
    {
        QFETCH(QString, url);
        QFETCH(QVariantMap, own);
        NetworkShare share;
        share.mountOptions = own;
        QTEST(KernelMountChoice::options(share, QUrl(url)), "options");
    }

    // Mounts go to the service the choice names; an unmount to the service that lists the
    // volume; each mount point is listed once.
    void switchFollowsTheChoice()
    {
        auto desktopOwned = std::make_unique<ScriptedShares>();
        auto kernelOwned = std::make_unique<ScriptedShares>();
        // The references are taken before the move, since the unique_ptrs are null after it. The
        // switch owns both services from then on, so the references hold as long as it lives.
        ScriptedShares& desktop = *desktopOwned;
        ScriptedShares& kernel = *kernelOwned;
        ShareServiceSwitch shares(std::move(desktopOwned), std::move(kernelOwned),
                                  Tools{true, true, true});
        // No way is set here. With all tools there an SMB URL makes this share a kernel mount.
        NetworkShare fast;
        NetworkShare gvfs;
        gvfs.mountWay = ShareMountWay::desktop;
        shares.mount(QUrl("smb://nas/media"), fast, [](auto) {});
        shares.mount(QUrl("smb://nas/media"), gvfs, [](auto) {});
        // The same share with an AFP URL goes to the desktop service: the choice is made from the
        // URL too, and quiet mounts follow it as well.
        shares.mountQuietly(QUrl("afp://nas/media"), fast, [](auto) {});
        QCOMPARE(kernel.pendingMounts.size(), 1);
        QCOMPARE(desktop.pendingMounts.size(), 1);
        QCOMPARE(desktop.quietMounts.size(), 1);

        const RemoteVolume mounted{QUrl::fromLocalFile("/media/editor/media"), false,
                                   QUrl("smb://nas/media")};
        const RemoteVolume gvfsFolder{QUrl::fromLocalFile("/run/user/1000/gvfs/smb-share:x"), false,
                                      QUrl("smb://nas/x")};
        // The kernel's mount is put into both lists, since the desktop service sees it in the
        // mount table as well.
        kernel.mountedVolumes = {mounted};
        desktop.mountedVolumes = {gvfsFolder, mounted}; // from the mount table
        // The kernel's volumes come first, then those of the desktop whose mount point is not
        // listed yet: {mounted} and {gvfsFolder, mounted} give {mounted, gvfsFolder}.
        QCOMPARE(shares.volumes(), (QList<RemoteVolume>{mounted, gvfsFolder}));
        // Both services list this volume, and the kernel's takes the unmount; the counts of one
        // below show that the desktop service did not get it too.
        shares.unmount(mounted.mountPoint, [](auto) {});
        shares.unmount(gvfsFolder.mountPoint, [](auto) {});
        QCOMPARE(kernel.unmounts.size(), 1);
        QCOMPARE(kernel.unmounts[0].mountPoint, mounted.mountPoint);
        QCOMPARE(desktop.unmounts.size(), 1);
        QCOMPARE(desktop.unmounts[0].mountPoint, gvfsFolder.mountPoint);

        int changes = 0;
        // Connected this late so that the count covers just the two signals emitted below; each
        // has to be passed on once.
        connect(&shares, &ShareService::volumesChanged, this, [&] { ++changes; });
        Q_EMIT kernel.volumesChanged();
        Q_EMIT desktop.volumesChanged();
        QCOMPARE(changes, 2);
    }
};

QTEST_GUILESS_MAIN(TestKernelMountChoice)
#include "tst_kernelmountchoice.moc"
