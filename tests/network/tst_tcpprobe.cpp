/*
 * Probes TCP ports on loopback and checks that each probe gives one answer, true or false. Socket
 * events come from the real event loop, while the time-out moves only when a test advances
 * m_scheduler, so three seconds pass at once. Answers are collected in m_answers and compared as a
 * whole list, which makes a second answer visible.
 */
#include "VirtualScheduler.h"
#include "network/TcpProbe.h"

#include <QTcpServer>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

// Real sockets on loopback; the time-out runs on virtual time.
class TestTcpProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void listeningServerIsReachable();
    void closedPortIsNot();
    void timeOutAnswersFalseOnce();
    void portZeroAnswersAtOnce();

private:
    void probe(quint16 port);
    // Lets socket events and posted work run until the probe has answered.
    bool waitForAnswer();

    VirtualScheduler m_scheduler;
    QList<bool> m_answers;
};

void TestTcpProbe::init()
{
    m_answers.clear();
}

void TestTcpProbe::probe(quint16 port)
{
    TcpProbe::probe(m_scheduler, QStringLiteral("127.0.0.1"), port, 3.0,
                    [this](bool reachable) { m_answers.append(reachable); });
}

bool TestTcpProbe::waitForAnswer()
{
    // The condition is tried again and again with events handled in between, so each round also
    // runs what a socket event has posted to the scheduler.
    return QTest::qWaitFor([this] {
        m_scheduler.runPending();
        return !m_answers.isEmpty();
    });
}

void TestTcpProbe::listeningServerIsReachable()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    probe(server.serverPort());

    QVERIFY(waitForAnswer());
    QCOMPARE(m_answers, QList<bool>{true});
    m_scheduler.advance(5s); // the cancelled time-out must not answer again
    QTest::qWait(50);
    QCOMPARE(m_answers, QList<bool>{true});
}

void TestTcpProbe::closedPortIsNot()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Listening and closing again yields a port number that was free a moment ago, so the
    // connection should be refused.
    const quint16 port = server.serverPort();
    server.close();
    probe(port);

    QVERIFY(waitForAnswer());
    QCOMPARE(m_answers, QList<bool>{false});
    // The time-out must not stay queued once the probe has answered.
    QCOMPARE(m_scheduler.pendingCount(), 0);
}

void TestTcpProbe::timeOutAnswersFalseOnce()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    probe(server.serverPort());

    // No socket event is handled before the clock runs out.
    m_scheduler.advance(2999ms);
    QVERIFY(m_answers.isEmpty());
    // Completes the 3.0 seconds given in probe(): silent at 2999 ms, false at 3000 ms.
    m_scheduler.advance(1ms);
    QCOMPARE(m_answers, QList<bool>{false});

    // Now the socket events are handled, and the connection to the listening server must not add a
    // late true.
    QTest::qWait(100);
    m_scheduler.advance(5s);
    QCOMPARE(m_answers, QList<bool>{false});
}

void TestTcpProbe::portZeroAnswersAtOnce()
{
    probe(0);
    // Checked without running the event loop, so the answer has to come from within the call
    // itself.
    QCOMPARE(m_answers, QList<bool>{false});
}

QTEST_GUILESS_MAIN(TestTcpProbe)
#include "tst_tcpprobe.moc"
