#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Drives a real UDisks2 with loop drives through tests/support/testbed.sh. Only where the
// machine is a sandbox (CI=true or BERTHLINE_TESTBED_FORCE=1): it starts system daemons.
class TestBed
{
public:
    // Why the test bed may not run here; empty when it may.
    static QString skipReason();

    TestBed();
    ~TestBed();

    bool up();
    // Runs a subcommand with the work folder; returns its standard output, trimmed, or a null
    // string on failure (the error is printed).
    QString run(const QString& command, const QStringList& arguments = {});
    QString addDisk(const QStringList& partitions) { return run("add-disk", partitions); }

    QString work() const { return m_work.path(); }

    // Where the kernel has the device (a kernel name such as "loop3p1") mounted; empty when it
    // is not.
    static QString mountPointOf(const QString& device);

private:
    QTemporaryDir m_work;
    bool m_up = false;
};

// Starts the bed into `bed` (a TestBed* or a std::unique_ptr<TestBed>) from a test's
// initTestCase: the test is skipped, with the reason, where the bed may not run here, and fails
// where it did not come up. A macro because QSKIP and QVERIFY end the calling test function.
#define BERTHLINE_START_TESTBED(bed)                                                               \
    do {                                                                                           \
        if (const QString skipReason_ = TestBed::skipReason(); !skipReason_.isEmpty())             \
            QSKIP(qPrintable(skipReason_));                                                        \
        bed = decltype(bed)(new TestBed);                                                          \
        QVERIFY2(bed->up(), "the UDisks2 test bed did not come up");                               \
    } while (false)
