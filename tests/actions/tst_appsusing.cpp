#include "FakeWorkspace.h"
#include "disks/AppsUsing.h"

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
        QTest::addColumn<QStringList>("apps");

        QTest::newRow("nothing") << "" << Names{} << QStringList{};
        QTest::newRow("desktop name replaces the command")
            << "p10\ncfirefox-esr\n"
            << Names{{10, "Firefox ESR"}} << QStringList{"Firefox ESR"};
        QTest::newRow("two processes of one program, listed once")
            << "p100\ncresolve\nf12\np101\ncresolve\n"
            << Names{{100, "DaVinci Resolve"}, {101, "DaVinci Resolve"}}
            << QStringList{"DaVinci Resolve"};
        QTest::newRow("first-seen order, exact comparison")
            << "p3\ncvlc\np4\ncffmpeg\np5\ncVLC\np6\ncvlc\n"
            << Names{} << QStringList{"vlc", "ffmpeg", "VLC"};
        QTest::newRow("command before any process id")
            << "cffmpeg\np5\ncvim\n"
            << Names{{5, "Vim"}} << QStringList{"ffmpeg", "Vim"};
        QTest::newRow("unparsable process id forgets the previous one")
            << "p10\ncedit\npxyz\ncrender\n"
            << Names{{10, "Cut Room"}} << QStringList{"Cut Room", "render"};
        QTest::newRow("process id beyond 32 bits is unparsable")
            << "p10\ncedit\np4294967306\ncrender\n"
            << Names{{10, "Cut Room"}} << QStringList{"Cut Room", "render"};
        QTest::newRow("empty lines, file lines and messages ignored")
            << "\n\np7\nf12\nn/media/x\nlsof: status error on /media/x\n\nccp\n\n"
            << Names{} << QStringList{"cp"};
        QTest::newRow("no desktop name keeps the command")
            << "p7\ncrsync\n"
            << Names{{7, ""}} << QStringList{"rsync"};
        QTest::newRow("empty command is no program") << "p1\nc\np2\ncx\n"
                                                     << Names{} << QStringList{"x"};
    }

    void parse()
    {
        QFETCH(QString, output);
        QFETCH(Names, names);
        QFETCH(QStringList, apps);
        QCOMPARE(AppsUsing::parse(output, lookup(names)), apps);
    }

    void realLsofNamesTheHolders()
    {
        if (AppsUsing::lsofPath().isEmpty())
            QSKIP("lsof is not installed");
        QTemporaryDir volume;
        QTemporaryDir bin;
        const QString helper = bin.filePath("render-helper");
        QVERIFY(QFile::copy("/bin/sleep", helper));
        QProcess named;
        QProcess unnamed;
        for (QProcess* p : {&named, &unnamed})
            p->setWorkingDirectory(volume.path());
        named.start("sleep", {"60"});
        unnamed.start(helper, {"60"});
        QVERIFY(named.waitForStarted() && unnamed.waitForStarted());
        FakeWorkspace workspace;
        workspace.setName(named.processId(), "Cut Room");

        QStringList apps = AppsUsing::appsUsing(QUrl::fromLocalFile(volume.path()), workspace);
        apps.sort();
        QCOMPARE(apps, QStringList({"Cut Room", "render-helper"}));
        QCOMPARE(AppsUsing::appsUsing(QUrl::fromLocalFile(bin.path()), workspace), QStringList());
        for (QProcess* p : {&named, &unnamed}) {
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
        script.write("#!/bin/sh\nprintf 'p1\\ncedit\\n'\nexec sleep 60\n");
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
