/*
 * Checks how a mount's own answer and a probe of its server combine into a single outcome. One
 * table runs the static settle() over pairs of answers, where an empty outcome means the caller
 * still has to wait. The other feeds a MountAttempt a sequence of event words and compares what
 * its callback heard. Both hand in the text for an unreachable server, which replaces the mount's
 * own failure when the server is silent.
 */
#include "network/MountAttempt.h"

#include <QTest>

using Failure = std::optional<QString>;
using Outcome = std::optional<MountAttempt::Outcome>;

// Qt Test keeps column values in QVariant, so these types must be declared as meta types, and at
// global scope, which is why they stand outside the namespace.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<Failure>)
Q_DECLARE_METATYPE(Outcome)

namespace
{
const QString unreachable = QStringLiteral("nas isn't reachable");
const QString refused = QStringLiteral("Permission denied");
} // namespace

class TestMountAttempt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settle_data()
    {
        QTest::addColumn<std::optional<bool>>("reachable");
        QTest::addColumn<std::optional<Failure>>("mounted");
        QTest::addColumn<Outcome>("outcome");

        const std::optional<Failure> none;
        // Two optionals are nested here: an empty outer one means the mount hasn't answered, while
        // an engaged outer one around an empty inner one means it answered without a failure.
        const std::optional<Failure> ok = Failure();
        const std::optional<Failure> failed = Failure(refused);
        const Outcome waiting;
        const Outcome success = MountAttempt::Outcome{true, std::nullopt};
        const Outcome gone = MountAttempt::Outcome{false, unreachable};

        QTest::newRow("nothing heard") << std::optional<bool>() << none << waiting;
        QTest::newRow("server answers, mount still running")
            << std::optional(true) << none << waiting;
        QTest::newRow("server silent: ends the wait whatever GVfs does")
            << std::optional(false) << none << gone;
        QTest::newRow("mounted, before the probe answered")
            << std::optional<bool>() << ok << success;
        QTest::newRow("mounted, server answered") << std::optional(true) << ok << success;
        // A refusal alone doesn't settle it: the same failure ends as "Permission denied" if the
        // server answers and as "nas isn't reachable" if it doesn't, as the two rows below show.
        QTest::newRow("mount failed: the probe tells what it means")
            << std::optional<bool>() << failed << waiting;
        QTest::newRow("mount failed, server answers: the mount's own failure")
            << std::optional(true) << failed << Outcome(MountAttempt::Outcome{false, refused});
        QTest::newRow("mount failed, server silent: unreachable")
            << std::optional(false) << failed << gone;
    }

    void settle()
    {
        QFETCH(std::optional<bool>, reachable);
        QFETCH(std::optional<Failure>, mounted);
        QFETCH(Outcome, outcome);
        QCOMPARE(MountAttempt::settle({reachable, mounted}, unreachable), outcome);
    }

    // Whatever order the answers come in, and however many come after the first that settles
    // it, the caller hears exactly once.
    void answersOnce_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("success");
        QTest::newRow("mounted, then the server is found silent")
            << QStringList{"mounted", "silent"} << true;
        QTest::newRow("silent, then mounted after all")
            << QStringList{"silent", "mounted"} << false;
        QTest::newRow("failed, answers, abandoned")
            << QStringList{"failed", "answers", "abandon"} << false;
        QTest::newRow("abandoned before anything") << QStringList{"abandon", "mounted"} << false;
    }

    void answersOnce()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, success);
        QList<bool> heard;
        MountAttempt attempt([&heard](bool ok, Failure) { heard.append(ok); }, unreachable);
        for (const QString& event : events) {
            if (event == "mounted")
                attempt.mountAnswered(std::nullopt);
            else if (event == "failed")
                attempt.mountAnswered(refused);
            else if (event == "silent")
                attempt.probeAnswered(false);
            else if (event == "answers")
                attempt.probeAnswered(true);
            else
                attempt.abandon(QStringLiteral("cancelled"));
        }
        // Comparing the whole list checks the count as well as the value: a second call in the
        // first row would give {true, false} and fail.
        QCOMPARE(heard, QList<bool>{success});
        // The probe can be started once per attempt, and settling doesn't use up that one start.
        QVERIFY(attempt.startProbe());
        QVERIFY(!attempt.startProbe());
    }
};

QTEST_GUILESS_MAIN(TestMountAttempt)
#include "tst_mountattempt.moc"
