#include "LiveDrives.h"
#include "TestBed.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTest>
#include <csignal>

// The daemon dying and drives going away while batches are running, against a real UDisks2
// with loop drives: every request ends with an answer the user sees, no drive stays marked
// busy, and the drives come back with the daemon.
class TestUDisksFaults : public QObject
{
    Q_OBJECT

    static constexpr int volumeCount = 16;

    TestBed* bed = nullptr;
    LiveDrives* live = nullptr;
    QStringList names; // the batch's volumes

    // What the kernel has mounted, whatever any program says.
    static QStringList kernelMountPoints()
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return {};
        QStringList points;
        for (const QByteArray& line : mounts.readAll().split('\n'))
            if (const QList<QByteArray> fields = line.split(' '); fields.size() > 1)
                points.append(QString::fromUtf8(fields.at(1)));
        return points;
    }

    static bool kernelHasMounted(const QString& name)
    {
        return kernelMountPoints().contains(QStringLiteral("/media/root/") + name);
    }

    QList<Drive> batch() const
    {
        QList<Drive> drives;
        for (const QString& name : names)
            if (const auto drive = live->named(name))
                drives.append(*drive);
        return drives;
    }

    bool allListed() const { return batch().size() == volumeCount; }

    // SIGKILL: no chance to answer what it was doing.
    static bool killDaemon()
    {
        const auto pid = QDBusConnection::systemBus().interface()->servicePid(
            QStringLiteral("org.freedesktop.UDisks2"));
        return pid.isValid() && ::kill(pid_t(pid.value()), SIGKILL) == 0;
    }

    // The bus may already have started a new daemon for a request sent after the kill.
    void daemonBack()
    {
        QVERIFY(!bed->run("start-udisks").isNull());
        QTRY_VERIFY_WITH_TIMEOUT(allListed(), 15000);
        // Each row tells what the kernel has.
        for (const Drive& drive : batch())
            QVERIFY2(drive.isMounted() == kernelHasMounted(drive.name), qPrintable(drive.name));
    }

    // Leaves the next test nothing mounted.
    void unmountEverything()
    {
        live->alerts.shown.clear();
        QList<Drive> mounted;
        for (const Drive& drive : batch())
            if (drive.isMounted())
                mounted.append(drive);
        std::optional<QList<Drive>> done;
        live->actions.unmountBatch(mounted, [&](const QList<Drive>& d) { done = d; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 60000);
        for (const FakeAlerts::Shown& shown : std::as_const(live->alerts.shown))
            qInfo("while cleaning up: %s: %s", qPrintable(shown.title), qPrintable(shown.info));
        QVERIFY(std::none_of(names.cbegin(), names.cend(), &TestUDisksFaults::kernelHasMounted));
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 5000);
    }

    // The drives named in `lines` ("• Name — reason" or "Name: reason").
    static QStringList namedIn(const QString& lines, const QStringList& candidates)
    {
        QStringList named;
        for (const QString& line : lines.split(u'\n'))
            for (const QString& name : candidates)
                if (line.startsWith(name + QStringLiteral(": ")) ||
                    line.startsWith(QStringLiteral("\u2022 ") + name + QStringLiteral(" \u2014 ")))
                    named.append(name);
        return named;
    }

    // The adaptor's own record of what it asked UDisks2, one debug line per request.
    static inline QStringList s_requests;
    static inline QtMessageHandler s_previousHandler = nullptr;

    static void recordRequests(QtMsgType type, const QMessageLogContext& context,
                               const QString& message)
    {
        const QString prefix = QStringLiteral("UDisks2 call \"");
        if (type == QtDebugMsg && qstrcmp(context.category, "berthline.disks") == 0) {
            if (message.startsWith(prefix))
                s_requests.append(message.mid(prefix.size()).section(u'"', 0, 0));
            return; // the other debug lines only for the count's sake: not shown
        }
        s_previousHandler(type, context, message);
    }

    // Takes the loop device away under UDisks2, as a cable pulled would; while something holds
    // it (a mount), the kernel lets go of it only when the last holder does.
    static bool detachLoop(const QString& device)
    {
        return QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), device}) == 0;
    }

    static int waitForBatchEnd(LiveDrives& live)
    {
        // A batch without a completion is over once its labels are gone and the alert, posted
        // after them, had its turn.
        if (!QTest::qWaitFor([&] { return live.actions.inFlight().isEmpty(); }, 30000))
            return -1;
        QTest::qWait(100);
        return int(live.alerts.shown.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        for (int disk = 0; disk < 2; ++disk) {
            QStringList partitions;
            for (int i = 1; i <= volumeCount / 2; ++i) {
                names.append(
                    QStringLiteral("F%1").arg(disk * volumeCount / 2 + i, 2, 10, QLatin1Char('0')));
                partitions.append(QStringLiteral("ext4:%1:8").arg(names.last()));
            }
            QVERIFY(!bed->addDisk(partitions).isEmpty());
        }
        live = new LiveDrives;
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(live->engine.start());
        QTRY_VERIFY_WITH_TIMEOUT(allListed(), 10000);
        QLoggingCategory::setFilterRules(QStringLiteral("berthline.disks.debug=true"));
        s_previousHandler = qInstallMessageHandler(&TestUDisksFaults::recordRequests);
    }

    void cleanupTestCase()
    {
        if (s_previousHandler)
            qInstallMessageHandler(s_previousHandler);
        delete live;
        delete bed;
    }

    void cleanup()
    {
        live->alerts.shown.clear();
        live->alerts.answers.clear();
        live->notifier.posted.clear();
    }

    // Mount All and Unmount All clicked again before UDisks2 has answered: one request per
    // volume, and no failure for what the first click did.
    void commandsGivenTwice()
    {
        QTRY_VERIFY_WITH_TIMEOUT(allListed(), 10000);
        s_requests.clear();
        live->actions.mountAll();
        QTest::qWait(5); // the second click comes from the next turn of the event loop
        live->actions.mountAll();
        QCOMPARE(waitForBatchEnd(*live), 0);
        QCOMPARE(s_requests.count(QStringLiteral("Mount")), volumeCount);
        for (const QString& name : std::as_const(names))
            QVERIFY2(kernelHasMounted(name), qPrintable(name));

        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(names.cbegin(), names.cend(),
                                             [this](const QString& n) { return live->mounted(n); }),
                                 5000);
        s_requests.clear();
        live->actions.unmountAll();
        QTest::qWait(5);
        live->actions.unmountAll();
        QCOMPARE(waitForBatchEnd(*live), 0);
        QCOMPARE(s_requests.count(QStringLiteral("Unmount")), volumeCount);
        QVERIFY(std::none_of(names.cbegin(), names.cend(), &TestUDisksFaults::kernelHasMounted));
    }

    void daemonKilledDuringUnmountBatch_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("offer to force declined") << 1;
        QTest::newRow("offer to force accepted") << 0;
    }

    void daemonKilledDuringUnmountBatch()
    {
        QFETCH(int, answer);
        std::optional<QList<Drive>> mounted;
        live->actions.mountBatch(batch(), [&](const QList<Drive>& d) { mounted = d; });
        QTRY_VERIFY_WITH_TIMEOUT(mounted.has_value(), 30000);
        QCOMPARE(mounted->size(), volumeCount);
        const auto rowsNotMounted = [this] {
            QStringList rows;
            for (const QString& name : std::as_const(names))
                if (!live->mounted(name))
                    rows.append(name + (kernelHasMounted(name) ? "(kernel: mounted)" : ""));
            return rows;
        };
        (void)QTest::qWaitFor([&] { return rowsNotMounted().isEmpty(); }, 10000);
        QVERIFY2(rowsNotMounted().isEmpty(), qPrintable(rowsNotMounted().join(' ')));

        std::optional<QList<Drive>> unmounted;
        live->alerts.answers = {answer};
        live->actions.unmountBatch(batch(), [&](const QList<Drive>& d) { unmounted = d; });
        QVERIFY(killDaemon());
        QTRY_VERIFY_WITH_TIMEOUT(unmounted.has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 5000);

        QStringList reported;
        for (const Drive& drive : *unmounted) {
            reported.append(drive.name);
            QVERIFY2(!kernelHasMounted(drive.name), qPrintable(drive.name + " reported unmounted"));
        }
        // The offer names every drive that refused; after "Force Unmount", the second alert
        // names those that refused again.
        QVERIFY(live->alerts.shown.size() <= 2);
        QStringList failed;
        if (!live->alerts.shown.isEmpty())
            failed = namedIn(live->alerts.shown.last().info, names);
        if (live->alerts.shown.size() == 2)
            QCOMPARE(live->alerts.shown.last().title, QStringLiteral("Force unmount failed"));
        qInfo("reported unmounted: %lld, failed: %lld, alerts: %lld", qlonglong(unmounted->size()),
              qlonglong(failed.size()), qlonglong(live->alerts.shown.size()));
        for (const QString& name : std::as_const(names))
            QVERIFY2(reported.contains(name) != failed.contains(name),
                     qPrintable(name + " reported " + (failed.contains(name) ? "twice" : "never")));

        daemonBack();
        unmountEverything();
    }

    void daemonKilledDuringMountAll()
    {
        QTRY_VERIFY_WITH_TIMEOUT(allListed(), 10000);
        live->actions.mountAll();
        QVERIFY(killDaemon());
        QVERIFY(waitForBatchEnd(*live) >= 0);

        QStringList failed;
        if (!live->alerts.shown.isEmpty()) {
            QCOMPARE(live->alerts.shown.size(), 1);
            QCOMPARE(live->alerts.shown.first().title, QStringLiteral("Some drives didn't mount"));
            failed = namedIn(live->alerts.shown.first().info, names);
        }
        daemonBack();
        int mountedByKernel = 0;
        for (const QString& name : std::as_const(names)) {
            // A failure must be named; a drive that is named may still have been mounted by the
            // kernel just before the daemon died, without anybody to tell.
            const bool mounted = kernelHasMounted(name);
            mountedByKernel += mounted;
            QVERIFY2(mounted || failed.contains(name), qPrintable(name + " failed silently"));
        }
        qInfo("mounted: %d, reported failed: %lld", mountedByKernel, qlonglong(failed.size()));
        unmountEverything();
    }

    // The loop device is detached while a program holds its mounted volume: the kernel keeps it
    // until the last holder lets go. The row tells the truth at each step.
    void detachedWhileBusy()
    {
        const QString loop = bed->run("add-whole", {"ext4", "Held", "16"});
        QVERIFY(!loop.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Held").has_value(), 10000);
        live->actions.mountBatch({*live->named("Held")});
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Held"), 10000);
        QProcess holder;
        holder.setWorkingDirectory(QStringLiteral("/media/root/Held"));
        holder.start(QStringLiteral("/bin/sleep"), {QStringLiteral("120")});
        QVERIFY(holder.waitForStarted());

        QVERIFY(detachLoop(QStringLiteral("/dev/") + loop));
        QTest::qWait(500);
        QVERIFY(live->mounted("Held"));

        live->alerts.answers = {0}; // Force Unmount
        std::optional<QList<Drive>> unmounted;
        live->actions.unmountBatch({*live->named("Held")},
                                   [&](const QList<Drive>& d) { unmounted = d; });
        QTRY_VERIFY_WITH_TIMEOUT(unmounted.has_value(), 20000);
        QCOMPARE(live->alerts.shown.size(), 1); // the offer; the forced unmount worked
        QVERIFY2(live->alerts.shown.first().info.startsWith(
                     QStringLiteral("\u2022 Held \u2014 in use by sleep")),
                 qPrintable(live->alerts.shown.first().info));
        QCOMPARE(unmounted->size(), 1);
        QVERIFY(!kernelHasMounted(QStringLiteral("Held")));
        QTRY_VERIFY_WITH_TIMEOUT(!live->mounted("Held"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 5000);

        // The holder lets go: the device goes, and so does the row.
        holder.kill();
        holder.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Held"), 10000);
        QCOMPARE(live->alerts.shown.size(), 1);
    }

    // Pulled while its mount is on its way: whichever came first, the drive's row and its
    // message agree with the kernel, and nothing stays marked busy.
    void detachedDuringItsMount()
    {
        const QString loop = bed->run("add-whole", {"ext4", "Yank", "16"});
        QVERIFY(!loop.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Yank").has_value(), 10000);
        std::optional<QList<Drive>> mounted;
        live->actions.mountBatch({*live->named("Yank")},
                                 [&](const QList<Drive>& d) { mounted = d; });
        QVERIFY(detachLoop(QStringLiteral("/dev/") + loop));
        QTRY_VERIFY_WITH_TIMEOUT(mounted.has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 5000);
        if (kernelHasMounted(QStringLiteral("Yank"))) {
            qInfo("the mount came first");
            QCOMPARE(mounted->size(), 1);
            QVERIFY(live->alerts.shown.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Yank"), 5000);
            // Unmounted, the detached device goes away.
            live->actions.unmountBatch({*live->named("Yank")});
            QTRY_VERIFY_WITH_TIMEOUT(!live->named("Yank"), 10000);
        } else {
            qInfo("the detach came first");
            QVERIFY(mounted->isEmpty());
            QCOMPARE(live->alerts.shown.size(), 1);
            QCOMPARE(live->alerts.shown.first().title, QStringLiteral("Some drives didn't mount"));
            qInfo("%s", qPrintable(live->alerts.shown.first().info));
            QVERIFY(live->alerts.shown.first().info.startsWith(QStringLiteral("Yank: ")));
            QTRY_VERIFY_WITH_TIMEOUT(!live->named("Yank"), 10000);
        }
        QVERIFY(live->actions.inFlight().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUDisksFaults)
#include "tst_udisks_faults.moc"
