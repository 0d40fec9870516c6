#include "FakeWorkspace.h"
#include "disks/AppsUsing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Names = QMap<int, QString>;

class TestAppsUsing : public QObject
{
    Q_OBJECT

    static AppsUsing::NameOf lookup(const Names& names)
    {
        return [names](qint32 pid) -> std::optional<QString> {
            const auto found = names.constFind(pid);
            return found == names.cend() ? std::nullopt : std::optional<QString>(*found);
        };
    }

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<Names>("names");
        QTest::addColumn<QString>("within");
        QTest::addColumn<QStringList>("apps");

        QTest::newRow("nothing") << "" << Names{} << QString() << QStringList{};
        QTest::newRow("desktop name replaces the command")
            << "p10\ncfirefox-esr\n"
            << Names{{10, "Firefox ESR"}} << QString() << QStringList{"Firefox ESR"};
        QTest::newRow("two processes of one program, listed once")
            << "p100\ncresolve\nf12\np101\ncresolve\n"
            << Names{{100, "DaVinci Resolve"}, {101, "DaVinci Resolve"}} << QString()
            << QStringList{"DaVinci Resolve"};
        QTest::newRow("first-seen order, exact comparison")
            << "p3\ncvlc\np4\ncffmpeg\np5\ncVLC\np6\ncvlc\n"
            << Names{} << QString() << QStringList{"vlc", "ffmpeg", "VLC"};
        QTest::newRow("command before any process id")
            << "cffmpeg\np5\ncvim\n"
            << Names{{5, "Vim"}} << QString() << QStringList{"ffmpeg", "Vim"};
        QTest::newRow("unparsable process id forgets the previous one")
            << "p10\ncedit\npxyz\ncrender\n"
            << Names{{10, "Cut Room"}} << QString() << QStringList{"Cut Room", "render"};
        QTest::newRow("process id beyond 32 bits is unparsable")
            << "p10\ncedit\np4294967306\ncrender\n"
            << Names{{10, "Cut Room"}} << QString() << QStringList{"Cut Room", "render"};
        QTest::newRow("empty lines, file lines and messages ignored")
            << "\n\np7\nf12\nn/media/x\nlsof: status error on /media/x\n\nccp\n\n"
            << Names{} << QString() << QStringList{"cp"};
        QTest::newRow("no desktop name keeps the command")
            << "p7\ncrsync\n"
            << Names{{7, ""}} << QString() << QStringList{"rsync"};
        QTest::newRow("empty command is no program") << "p1\nc\np2\ncx\n"
                                                     << Names{} << QString() << QStringList{"x"};

        // A share in the FUSE folder: the whole file system is listed with file names, and only
        // the processes with something open inside the share count.
        const QString share = "/run/user/1000/gvfs/smb-share:server=nas,share=media";
        QTest::newRow("file inside the share")
            << "p10\ncresolve\nf12\nn" + share + "/Day 1/A001.mov\n"
            << Names{{10, "DaVinci Resolve"}} << share << QStringList{"DaVinci Resolve"};
        QTest::newRow("working folder is the share itself")
            << "p11\ncbash\nfcwd\nn" + share + "\n"
            << Names{} << share << QStringList{"bash"};
        QTest::newRow("other shares and look-alike names do not count")
            << "p20\ncvlc\nf3\nn" + share.chopped(1) + "/x\nf4\nn" + share + "-old/y\np21\ncrsync\n"
            << Names{} << share << QStringList{};
        QTest::newRow("one of many files is enough, later processes still counted")
            << "p30\ncffmpeg\nf3\nn/tmp/a\nf4\nn" + share + "/b\np31\nccp\nf5\nn" + share + "/c\n"
            << Names{} << share << QStringList{"ffmpeg", "cp"};
    }

    void parse()
    {
        QFETCH(QString, output);
        QFETCH(Names, names);
        QFETCH(QString, within);
        QFETCH(QStringList, apps);
        QCOMPARE(AppsUsing::parse(output, lookup(names), within), apps);
    }

    // Folders that are not mount points (as a share in GVfs's FUSE folder is): files open
    // anywhere inside count, and so does a program running from there.
    void realLsofNamesTheHolders()
    {
        if (AppsUsing::lsofPath().isEmpty())
            QSKIP("lsof is not installed");
        QTemporaryDir volume;
        QTemporaryDir bin;
        QVERIFY(QDir(volume.path()).mkpath("Day 1"));
        const QString helper = bin.filePath("render-helper");
        const QString writerProgram = bin.filePath("clip-writer");
        QVERIFY(QFile::copy("/bin/sleep", helper));
        QVERIFY(QFile::copy("/bin/sleep", writerProgram));
        QProcess named;
        QProcess unnamed;
        QProcess writer;
        for (QProcess* p : {&named, &unnamed})
            p->setWorkingDirectory(volume.path());
        writer.setWorkingDirectory("/");
        named.start("sleep", {"60"});
        unnamed.start(helper, {"60"});
        writer.start("sh", {"-c", "exec 3>\"$1/Day 1/A001.mov\" && exec \"$2\" 60", "sh",
                            volume.path(), writerProgram});
        QVERIFY(named.waitForStarted() && unnamed.waitForStarted() && writer.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(volume.filePath("Day 1/A001.mov")); }));
        FakeWorkspace workspace;
        workspace.setName(named.processId(), "Cut Room");

        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        // The writer's file is opened before its program starts: wait until lsof sees both.
        QStringList apps;
        QVERIFY(QTest::qWaitFor([&] {
            apps = sorted(AppsUsing::appsUsing(QUrl::fromLocalFile(volume.path()), workspace));
            return apps.size() == 3;
        }));
        QCOMPARE(apps, QStringList({"Cut Room", "clip-writer", "render-helper"}));
        QCOMPARE(sorted(AppsUsing::appsUsing(QUrl::fromLocalFile(bin.path()), workspace)),
                 QStringList({"clip-writer", "render-helper"}));
        QCOMPARE(AppsUsing::appsUsing(QUrl::fromLocalFile(volume.filePath("Day 1")), workspace),
                 QStringList({"clip-writer"}));
        for (QProcess* p : {&named, &unnamed, &writer}) {
            p->kill();
            p->waitForFinished();
        }
    }

    void toolFaults()
    {
        QTemporaryDir dir;
        const QUrl volume = QUrl::fromLocalFile(dir.path());
        const auto noNames = lookup({});
        // A tool that cannot start leaves its launch error as output: that is no listing, even
        // when it begins with a field letter.
        QCOMPARE(AppsUsing::appsUsing(volume, "cut-room/lsof", 8, noNames), QStringList());
        // A hanging tool is stopped; what it reported until then still counts.
        const QString hanging = dir.filePath("lsof");
        QFile script(hanging);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // (It lists a file inside the folder, as lsof does when asked about the file system
        // around a folder.)
        script.write(
            QStringLiteral("#!/bin/sh\nprintf 'p1\\ncedit\\nn%1/clip.mov\\n'\nexec sleep 60\n")
                .arg(dir.path())
                .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(AppsUsing::appsUsing(volume, hanging, 0.5, noNames), QStringList{"edit"});
        // Shares mounted elsewhere than a local path have nothing to ask lsof about.
        QCOMPARE(AppsUsing::appsUsing(QUrl("smb://nas/media"), hanging, 0.5, noNames),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAppsUsing)
#include "tst_appsusing.moc"
