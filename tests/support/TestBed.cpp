/*
 * Runs one script as a child process for each step and hands it the same temporary folder every
 * time. A test brings the bed up once and then runs subcommands. The destructor takes it down
 * again if it came up, while the folder still exists, since members are destroyed after the
 * destructor's body.
 */
#include "TestBed.h"

#include "SupportLog.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QProcess>

QString TestBed::skipReason()
{
    if (qEnvironmentVariable("CI") != QLatin1StringView("true") &&
        qEnvironmentVariable("BERTHLINE_TESTBED_FORCE") != QLatin1StringView("1"))
        return QStringLiteral("starts system daemons: runs only where CI=true or "
                              "BERTHLINE_TESTBED_FORCE=1");
    return {};
}

TestBed::TestBed() : m_work(QDir::tempPath() + QStringLiteral("/berthline-testbed-XXXXXX")) {}

TestBed::~TestBed()
{
    if (m_up)
        run(QStringLiteral("down"));
}

bool TestBed::up()
{
    m_up = !run(QStringLiteral("up")).isNull();
    return m_up;
}

QString TestBed::run(const QString& command, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(BERTHLINE_TESTBED_SCRIPT),
                  QStringList{command, m_work.path()} + arguments);
    // Also false when the script could not start or ran past two minutes; QProcess kills a child
    // still running when it is destroyed.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qCWarning(lcSupport) << "testbed" << command << arguments
                             << "failed:" << process.exitCode();
        return {};
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Null means failure, and up() tests for it, so a silent success must give an empty string
    // that is not null.
    return out.isNull() ? QStringLiteral("") : out;
}

QString TestBed::mountPointOf(const QString& device)
{
    for (const MountTable::Entry& entry : MountTable::read())
        if (entry.source == QStringLiteral("/dev/") + device)
            return entry.mountPoint;
    return {};
}
