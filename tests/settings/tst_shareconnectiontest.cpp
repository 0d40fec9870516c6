/*
 * Drives ShareConnectionTest through its life: start, a pending probe, then an answer turned into
 * a result line. In most tests the bed's network only records the probes, and the test answers one
 * by calling its done function, so no real connection is made. The last test instead joins the
 * real TCP probe to servers on the loopback and lets the event loop deliver the answers.
 */
#include "ActionsBed.h"
#include "network/TcpProbe.h"
#include "platform/SystemScheduler.h"
#include "settings/ShareConnectionTest.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace
{

// The fixed name is never expected in a result line; the lines name the host instead.
NetworkShare share(const QString& url)
{
    NetworkShare s;
    s.name = QStringLiteral("Studio NAS");
    s.url = url;
    return s;
}

} // namespace

// Test Connection: which server and port it asks, what it says, and that it never waits.
class TestShareConnectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probesTheSharesPort_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host"); // asked
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("shown"); // in the result line
        QTest::newRow("afp") << "afp://nas/Share"
                             << "nas" << 548 << "nas";
        QTest::newRow("nfs") << "nfs://nas/export"
                             << "nas" << 2049 << "nas";
        QTest::newRow("smb") << "smb://nas/Share"
                             << "nas" << 445 << "nas";
        QTest::newRow("scheme in capitals") << "AFP://nas/Share"
                                            << "nas" << 548 << "nas";
        // The blanks around the address are ignored, and without a scheme the SMB port 445 is
        // used.
        QTest::newRow("no scheme") << " 192.168.1.10/Media "
                                   << "192.168.1.10" << 445 << "192.168.1.10";
        QTest::newRow("unknown scheme") << "webdav://nas/Share"
                                        << "nas" << 445 << "nas";
        // The probe gets the host in lower case, while the result line keeps the user's spelling.
        QTest::newRow("host as typed in the line") << "smb://NAS.local/Media"
                                                   << "nas.local" << 445 << "NAS.local";
        // A port written in the address wins over the scheme's: 1445 is asked, not 445.
        QTest::newRow("the address's own port") << "smb://nas:1445/Media"
                                                << "nas" << 1445 << "nas";
    }

    void probesTheSharesPort()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, shown);
        ActionsBed bed;
        ShareConnectionTest test(bed.network);
        // Must be connected before the first start, or that start's signal would be missed.
        QSignalSpy changed(&test, &ShareConnectionTest::changed);

        QVERIFY(test.start(share(url)));
        QVERIFY(test.testing());
        QCOMPARE(test.result(), std::nullopt);
        QCOMPARE(bed.probes.size(), 1);
        QCOMPARE(bed.probes[0].host, host);
        QCOMPARE(int(bed.probes[0].port), port);
        QCOMPARE(bed.probes[0].timeoutSeconds, 3.0);
        // One test at a time.
        QVERIFY(!test.start(share(url)));
        // The refused start must not have sent a second probe either.
        QCOMPARE(bed.probes.size(), 1);

        // Takes the probe off the list before answering it, so the probe of the next start is
        // again the first one. The answer takes effect inside this call, hence the checks right
        // after it.
        bed.probes.takeFirst().done(true);
        QVERIFY(!test.testing());
        QCOMPARE(*test.result(), QStringLiteral("\u2713 %1 is answering on port %2. Mount to check "
                                                "the share name and login.")
                                     .arg(shown)
                                     .arg(port));
        // Counts all signals so far: from the first start, the refused one and the answer.
        QCOMPARE(changed.size(), 2);

        // The next test clears the line until its own answer.
        QVERIFY(test.start(share(url)));
        QCOMPARE(test.result(), std::nullopt);
        bed.probes.takeFirst().done(false);
        QCOMPARE(*test.result(), QStringLiteral("\u2717 %1 didn't answer on port %2. Check the "
                                                "address, and that the NAS is on.")
                                     .arg(shown)
                                     .arg(port));
    }

    void anAddressWithoutServerIsNotTested_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("new share") << "smb://";
        QTest::newRow("empty") << "";
        // Ports end at 65535, so 99999 makes the whole address unreadable.
        QTest::newRow("unreadable") << "smb://nas:99999/x";
    }

    void anAddressWithoutServerIsNotTested()
    {
        QFETCH(QString, url);
        ActionsBed bed;
        ShareConnectionTest test(bed.network);
        // canTest and start have to agree: what the one refuses, the other must not begin.
        QVERIFY(!ShareConnectionTest::canTest(share(url)));
        QVERIFY(!test.start(share(url)));
        QVERIFY(!test.testing());
        QVERIFY(bed.probes.isEmpty());
    }

    void anAnswerAfterTheTestIsGoneIsDropped()
    {
        ActionsBed bed;
        auto test = std::make_unique<ShareConnectionTest>(bed.network);
        QVERIFY(test->start(share("smb://nas/x")));
        // The probe stays in the bed with its callback after the object is gone; answering it then
        // is the case under test.
        test.reset();
        bed.probes.takeFirst().done(true); // must not touch the destroyed test
    }

    // The real probe against the loopback: a port that listens and one that does not.
    void realServerOpenAndClosed()
    {
        SystemScheduler scheduler;
        ShareManager network(
            scheduler, [] { return QList<NetworkShare>(); }, std::make_unique<ScriptedShares>(),
            TcpProbe::prober(scheduler));
        QTcpServer open;
        // Without a port argument the system picks a free one, so the test does not depend on a
        // fixed port.
        QVERIFY(open.listen(QHostAddress::LocalHost));
        // Listening and then closing yields a port number on which nothing listens. It differs
        // from the open server's port because both were listening at the same time.
        QTcpServer closing;
        QVERIFY(closing.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closing.serverPort();
        closing.close();

        ShareConnectionTest test(network);
        QVERIFY(
            test.start(share(QStringLiteral("smb://127.0.0.1:%1/Media").arg(open.serverPort()))));
        QVERIFY(test.testing()); // answered later, not inside the call
        // Runs the event loop while waiting. Five seconds exceed the probe's own limit of three,
        // so even a probe that times out ends within the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!test.testing(), 5000);
        // Only the start of the line is compared, as its full wording is checked with the recorded
        // probes above; on failure the actual line is printed.
        QVERIFY2(
            test.result()->startsWith(
                QStringLiteral("\u2713 127.0.0.1 is answering on port %1.").arg(open.serverPort())),
            qPrintable(*test.result()));

        // The same object is used again, which works only because the first test has ended.
        QVERIFY(test.start(share(QStringLiteral("smb://127.0.0.1:%1/Media").arg(closedPort))));
        QVERIFY(test.testing());
        QTRY_VERIFY_WITH_TIMEOUT(!test.testing(), 5000);
        QVERIFY2(test.result()->startsWith(
                     QStringLiteral("\u2717 127.0.0.1 didn't answer on port %1.").arg(closedPort)),
                 qPrintable(*test.result()));
    }
};

QTEST_GUILESS_MAIN(TestShareConnectionTest)
#include "tst_shareconnectiontest.moc"
