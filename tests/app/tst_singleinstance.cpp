/*
 * Tests how one process owns the application's name on the session bus, and how later starts hand
 * requests to it or wait for its answer. Each test function gets a fresh private dbus-daemon from
 * init, and SingleInstance, InstanceClient and raw messages meet on it over separately named
 * connections. Where the owner must hang, die or be launched, the program named by INSTANCE_HELPER
 * plays it; in the other tests with an owner both sides live in the test's own thread and depend
 * on its event loop. A request that gets no answer is expected as status 3 with a problem text.
 */
#include "PrivateBus.h"
#include "app/BusLossWatch.h"
#include "app/InstanceClient.h"
#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// The well-known bus name whose owner is the running instance. The object path in the raw messages
// below is the same name with slashes, so the two must change together.
const QString appId = QStringLiteral("io.github.berthline.Berthline");

// A process of the helper program, ended at the end of the test.
class Helper
{
public:
    // The address is put into the child's environment explicitly, so the helper joins the bus it
    // is handed here. The start is asynchronous: a test has to call waitForOwner before it can
    // count on the name being owned.
    Helper(const PrivateBus& bus, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_process.setProcessEnvironment(env);
        // What the helper prints goes straight to the test's own output, where it helps to explain
        // a failure.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(qEnvironmentVariable("INSTANCE_HELPER"), arguments);
    }
    // Runs also when a failed check leaves the test function early, so a hanging helper does not
    // outlive its test. The wait reaps the process before QProcess is destroyed, which would
    // otherwise warn about a process still running.
    ~Helper()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void oneOwnerAndRequestsInOrder();
    void secondStartWithoutInstance();
    void noSessionBus();
    void waitRoundTrip();
    void commandsWaitForTheRunner();
    void stuckOwnerIsGivenUpOnWithinTheLimit();
    void ownerDyingMidCallIsReported();
    void waitStartsAnInstanceWhenNoneRuns();
    void waitReportsAnInstanceThatNeverAppears();
    void busLossIsReported();

private:
    InstanceClient client(InstanceClient::Options options = {});
    bool waitForOwner();

    std::unique_ptr<PrivateBus> m_bus;
    // Numbers the connections made by client and waitForOwner. Qt keeps bus connections by name
    // for the whole process, so a repeated name could yield an older connection; the count
    // therefore goes on from test to test.
    int m_connections = 0;
};

// Runs before each test function; if the daemon does not start, Qt Test skips that function. The
// address also goes into this process's environment, because a program launched by InstanceClient
// gets no address from the tests and has to inherit it.
void TestSingleInstance::init()
{
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->start(), "dbus-daemon did not start");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestSingleInstance::cleanup()
{
    m_bus.reset();
}

// Makes a client on a connection of its own, so that to the bus it is a different peer from the
// instance, even within one process.
InstanceClient TestSingleInstance::client(InstanceClient::Options options)
{
    return InstanceClient(m_bus->connect(QStringLiteral("client%1").arg(++m_connections)),
                          std::move(options));
}

// Polls every 20 ms, for up to 10 s, until some process owns the name. Without this wait a test
// could call before the helper is up and get status 3 because no instance runs, not for the reason
// under test.
bool TestSingleInstance::waitForOwner()
{
    const QDBusConnection watcher =
        m_bus->connect(QStringLiteral("watcher%1").arg(++m_connections));
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // A failed call yields false as its value, so it counts as not owned yet and the loop
        // tries again.
        if (watcher.interface()->isServiceRegistered(appId).value())
            return true;
        QTest::qWait(20);
    }
    return false;
}

void TestSingleInstance::oneOwnerAndRequestsInOrder()
{
    // Held by pointer so that the test can destroy the owner halfway through and watch the name
    // become free.
    auto first = std::make_unique<SingleInstance>(m_bus->connect("first"));
    QCOMPARE(first->claim(), SingleInstance::Claim::owned);
    SingleInstance second(m_bus->connect("second"));
    QCOMPARE(second.claim(), SingleInstance::Claim::taken);

    QSignalSpy activated(first.get(), &SingleInstance::activateRequested);
    QSignalSpy opened(first.get(), &SingleInstance::openRequested);
    QSignalSpy secondOpened(&second, &SingleInstance::openRequested);
    InstanceClient start = client();
    QVERIFY(start.instanceRunning());

    const QStringList batch = {"berthline://mount/B", "berthline://mount/A"};
    InstanceClient::Result result = start.open(batch, {{"activation-token", "t1"}});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.problem, QString());
    QCOMPARE(start.open({"berthline://eject-all"}).status, 0);
    QCOMPARE(start.activate().status, 0);

    // The requests run after their answers, in the order they came.
    QTRY_COMPARE(opened.size(), 2);
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(opened.at(0).at(0).toStringList(), batch);
    QCOMPARE(opened.at(0).at(1).toMap().value("activation-token").toString(), "t1");
    QCOMPARE(opened.at(1).at(0).toStringList(), QStringList{"berthline://eject-all"});
    // The instance whose claim was refused must see none of the requests, though it lives in the
    // same process.
    QCOMPARE(secondOpened.size(), 0);

    // Launchers name desktop actions through the same interface.
    QSignalSpy action(first.get(), &SingleInstance::actionRequested);
    QDBusMessage activateAction = QDBusMessage::createMethodCall(
        appId, "/io/github/berthline/Berthline", "org.freedesktop.Application", "ActivateAction");
    // The arguments are the action's name, a list of parameters, here with the single value 1, and
    // the platform data, here empty.
    activateAction << QString("unmount-all")
                   << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(1))})
                   << QVariantMap();
    // Sent without waiting: the instance lives in this thread, so a blocking call would keep it
    // from handling the message. The event loop inside QTRY_COMPARE delivers it.
    m_bus->connect("launcher").asyncCall(activateAction);
    QTRY_COMPARE(action.size(), 1);
    QCOMPARE(action.at(0).at(0).toString(), "unmount-all");
    QCOMPARE(action.at(0).at(1).toList().size(), 1);

    // The name goes with the instance: the next start becomes the instance.
    first.reset();
    QVERIFY(!start.instanceRunning());
    // The same object that was told taken before can claim again; a refused claim is not final.
    QCOMPARE(second.claim(), SingleInstance::Claim::owned);
}

// open does not launch a program when nobody owns the name; it reports the failure and leaves the
// rest to the caller.
void TestSingleInstance::secondStartWithoutInstance()
{
    InstanceClient start = client();
    QVERIFY(!start.instanceRunning());
    const InstanceClient::Result result = start.open({"berthline://mount-all"});
    QCOMPARE(result.status, 3);
    QVERIFY(!result.problem.isEmpty());
}

// Nothing listens at this address, so the connection object exists but is not connected. The
// instance and the client must both say so, in a text that names the bus.
void TestSingleInstance::noSessionBus()
{
    const QDBusConnection dead =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "dead");
    SingleInstance instance(dead);
    QCOMPARE(instance.claim(), SingleInstance::Claim::failed);
    QVERIFY(instance.errorText().contains("session bus cannot be reached"));

    // A program is given so that runAndWait could launch one. The check on startedProcess below
    // shows that it does not try without a bus, where the new process could not be reached either.
    InstanceClient start(dead, {.program = qEnvironmentVariable("INSTANCE_HELPER")});
    for (const InstanceClient::Result& result :
         {start.open({"berthline://mount-all"}), start.activate(),
          start.runAndWait({"berthline://mount-all"})}) {
        QCOMPARE(result.status, 3);
        QVERIFY2(result.problem.startsWith("the session bus cannot be reached"),
                 qPrintable(result.problem));
    }
    QCOMPARE(start.startedProcess(), 0);
    QDBusConnection::disconnectFromBus("dead");
}

void TestSingleInstance::waitRoundTrip()
{
    SingleInstance instance(m_bus->connect("instance"));
    QCOMPARE(instance.claim(), SingleInstance::Claim::owned);
    QStringList received;
    // The runner gets the URLs and a callback for the answer. It is called in this thread while
    // runAndWait is still waiting, so that wait has to keep the event loop running.
    instance.setRunner([&](const QStringList& urls, SingleInstance::Done done) {
        received = urls;
        // The answer comes later, as a batch's completion does.
        QTimer::singleShot(0, [done] { done(1, {"Could not mount A", "B: busy"}); });
        // Zero timers fire in the order they were set, so this one comes second. The result below
        // must still be status 1 with the two alerts of the first answer.
        QTimer::singleShot(0, [done] { done(0, {"a second answer is never sent"}); });
    });

    const QStringList urls = {"berthline://mount/A", "berthline://unmount/B"};
    const InstanceClient::Result result = client().runAndWait(urls);
    QCOMPARE(received, urls);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.alerts, (QStringList{"Could not mount A", "B: busy"}));
    QCOMPARE(result.problem, QString());
}

// Commands that arrive while the application is still starting are run, in order, once it has
// installed its runner.
void TestSingleInstance::commandsWaitForTheRunner()
{
    SingleInstance instance(m_bus->connect("instance"));
    QCOMPARE(instance.claim(), SingleInstance::Claim::owned);
    QSignalSpy activated(&instance, &SingleInstance::activateRequested);

    // Raw asynchronous calls are used because runAndWait would wait for an answer that cannot come
    // before the runner is installed.
    const QDBusConnection caller = m_bus->connect("caller");
    QList<QDBusPendingCall> calls;
    for (const char* url : {"berthline://mount/A", "berthline://mount/B"}) {
        QDBusMessage run =
            QDBusMessage::createMethodCall(appId, "/io/github/berthline/Berthline",
                                           "io.github.berthline.Berthline.Commands", "Run");
        run << QStringList{url};
        calls << caller.asyncCall(run);
    }
    // Messages from one sender arrive in order: once this one is in, both Run calls are.
    caller.asyncCall(QDBusMessage::createMethodCall(appId, "/io/github/berthline/Berthline",
                                                    "org.freedesktop.Application", "Activate")
                     << QVariantMap());
    QTRY_COMPARE(activated.size(), 1);
    // The call has reached the instance but must stay open, neither answered nor refused, until
    // there is a runner.
    QVERIFY(!calls.at(0).isFinished());

    QStringList order;
    instance.setRunner([&](const QStringList& urls, SingleInstance::Done done) {
        order += urls;
        // The status tells the two commands apart: after the first, order holds one URL and the
        // answer is 0; after the second it holds two and the answer is 1.
        done(order.size() == 1 ? 0 : 1, urls);
    });
    // Compared without running the event loop in between, so setRunner itself has to run the
    // waiting commands before it returns.
    QCOMPARE(order, (QStringList{"berthline://mount/A", "berthline://mount/B"}));
    for (QDBusPendingCall& call : calls)
        call.waitForFinished();
    // The reply carries the status first and the alerts second. Each call must get its own answer,
    // not that of its neighbour.
    QCOMPARE(calls.at(0).reply().arguments(),
             (QVariantList{0, QStringList{"berthline://mount/A"}}));
    QCOMPARE(calls.at(1).reply().arguments(),
             (QVariantList{1, QStringList{"berthline://mount/B"}}));
}

void TestSingleInstance::stuckOwnerIsGivenUpOnWithinTheLimit()
{
    Helper stuck(*m_bus, {"hang"});
    QVERIFY(waitForOwner());

    // The limit is shortened to keep the test quick, and the 0.4 s in the expected text is this
    // value. Three calls take about 1.2 s, so the bound of 4000 ms below leaves room for a slow
    // machine.
    InstanceClient start = client({.answerLimit = 400ms});
    QElapsedTimer clock;
    clock.start();
    const InstanceClient::Result handOver = start.open({"berthline://mount/A"});
    QCOMPARE(handOver.status, 3);
    QVERIFY2(handOver.problem.contains("did not answer within 0.4 s"),
             qPrintable(handOver.problem));
    // The text has to name the process ID of the owner, so that the user can find the process that
    // hangs.
    QVERIFY2(handOver.problem.contains(QString::number(stuck.process().processId())),
             qPrintable(handOver.problem));
    QCOMPARE(start.activate().status, 3);
    const InstanceClient::Result waited = start.runAndWait({"berthline://mount/A"});
    QCOMPARE(waited.status, 3);
    QVERIFY2(waited.problem.contains("did not answer"), qPrintable(waited.problem));
    // Three calls, each given up on at the limit, well before the default limit of one.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
}

void TestSingleInstance::ownerDyingMidCallIsReported()
{
    Helper dying(*m_bus, {"die"});
    QVERIFY(waitForOwner());

    // The 5 s limit is there to be undercut: the expected text speaks of the owner quitting, so
    // its loss must be noticed as such and not taken for a slow answer.
    const InstanceClient::Result result =
        client({.answerLimit = 5s}).runAndWait({"berthline://mount/A"});
    QCOMPARE(result.status, 3);
    QVERIFY2(result.problem.contains("quit before it answered"), qPrintable(result.problem));
    QTRY_COMPARE(dying.process().state(), QProcess::NotRunning);
}

void TestSingleInstance::waitStartsAnInstanceWhenNoneRuns()
{
    // The arguments tell the helper which status and alert to answer with; both must come back
    // through runAndWait unchanged.
    InstanceClient start =
        client({.program = qEnvironmentVariable("INSTANCE_HELPER"),
                .programArguments = {"answer", "2", "Unknown Berthline command"}});
    QVERIFY(!start.instanceRunning());
    const InstanceClient::Result result = start.runAndWait({"berthline://frobnicate/x"});
    const qint64 started = start.startedProcess();
    QVERIFY(started > 0);
    // Detached from the caller: its own session, none of the caller's pipes.
    const pid_t session = ::getsid(pid_t(started));
    // Session and output are read while the process lives and checked after it is killed. A
    // failing check returns from the function at once and would otherwise leave the detached
    // process running.
    const QString output = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/1").arg(started));
    ::kill(pid_t(started), SIGTERM);
    QVERIFY(session > 0);
    QVERIFY(session != ::getsid(0));
    QCOMPARE(output, "/dev/null");
    QCOMPARE(result.problem, QString());
    QCOMPARE(result.status, 2);
    QCOMPARE(result.alerts, QStringList{"Unknown Berthline command"});
}

void TestSingleInstance::waitReportsAnInstanceThatNeverAppears()
{
    // A program that starts but never owns the name.
    InstanceClient start =
        client({.startLimit = 300ms, .program = "/bin/sleep", .programArguments = {"5"}});
    QElapsedTimer clock;
    clock.start();
    const InstanceClient::Result result = start.runAndWait({"berthline://mount-all"});
    // The program sleeps for 5 s, longer than the test needs it, and is ended before the checks,
    // which may return early.
    if (start.startedProcess() > 0)
        ::kill(pid_t(start.startedProcess()), SIGTERM);
    QCOMPARE(result.status, 3);
    QVERIFY2(result.problem.contains("did not start within 0.3 s"), qPrintable(result.problem));
    // Well under the 5 s of the sleep, so the wait was ended by the start limit and not by the
    // program's exit.
    QVERIFY(clock.elapsed() < 3000);

    // Here the launch itself fails, which must be told apart from a program that runs but never
    // takes the name.
    InstanceClient none = client({.program = "/nonexistent/berthline"});
    const InstanceClient::Result missing = none.runAndWait({"berthline://mount-all"});
    QCOMPARE(missing.status, 3);
    QVERIFY2(missing.problem.contains("cannot start"), qPrintable(missing.problem));
}

// The daemon ending is told by the connection itself, without polling.
void TestSingleInstance::busLossIsReported()
{
    const QString name = QStringLiteral("watched");
    // Declared before the connection and the watch, so it runs after both are destroyed, also when
    // a check fails. Qt would otherwise keep the named connection.
    const auto close = qScopeGuard([&name] { QDBusConnection::disconnectFromBus(name); });
    const QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), name);
    QVERIFY(bus.isConnected());
    BusLossWatch watch(bus);
    QVERIFY(watch.watching());
    QSignalSpy lost(&watch, &BusLossWatch::lost);

    // Calls on the live bus are no loss.
    QVERIFY(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
    // Gives a signal that was queued by mistake the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(lost.size(), 0);

    m_bus.reset(); // ends dbus-daemon
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(!bus.isConnected());

    // A connection that is gone already cannot be watched, and says so.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot watch the bus connection"));
    // The warning announced above must appear while this object is built; Qt Test fails the
    // function if an expected message never comes.
    const BusLossWatch late(bus);
    QVERIFY(!late.watching());
}

// Creates a QCoreApplication without a GUI, which provides the event loop that the bus calls,
// timers and signal waits need.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
