/*
 * Runs the application on a private desktop for a Qt Test class and lets the tests find,
 * photograph and click what it shows. Set-up goes from the optional test bed through the work
 * folder and the desktop to setUp(); the end of the run takes the application, the desktop and the
 * bed down in the opposite order. Any failure sets a flag that keeps the work folder with its
 * logs. Lookups and pictures come from external programs and are repeated until they succeed or
 * time out, because the application draws in its own time.
 */
#include "DesktopFixture.h"

#include "MenuImage.h"
#include "SupportLog.h"
#include "XWindowTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

DesktopFixture::DesktopFixture(const QString& name, Needs needs, PrivateDesktop::Panel panel)
    : m_name(name), m_needs(needs), m_panel(panel)
{
}

void DesktopFixture::initTestCase()
{
    // QVERIFY and QSKIP return only from the function they stand in. With them inside start(),
    // control comes back here and the failure can still be recorded.
    start();
    // cleanup() does not run after the set-up: its failure is noted here.
    if (QTest::currentTestFailed()) {
        m_anyFailed = true;
        PrivateDesktop::printLog(appLog);
    }
}

void DesktopFixture::start()
{
    if (m_needs & Drives)
        BERTHLINE_START_TESTBED(bed);
    // Tested before the work folder and the desktop are made, so a skipped run leaves neither
    // behind.
    if ((m_needs & Accessibility) && !QFileInfo::exists("/usr/lib/python3/dist-packages/pyatspi"))
        QSKIP("python3-pyatspi is not installed (scripts/deps.sh test)");
    work = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/berthline-" + m_name + "-XXXXXX");
    QVERIFY(work->isValid());
    desktop = std::make_unique<PrivateDesktop>(work->path(), m_panel);
    QVERIFY2(desktop->start(), qPrintable(desktop->error()));
    // Last, and not reached when an earlier step failed. cleanupTestCase() still runs then, so
    // tearDown() must cope with setUp() never having been called.
    setUp();
}

void DesktopFixture::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    m_anyFailed = true;
    describeFailure();
    PrivateDesktop::printLog(appLog);
}

void DesktopFixture::cleanupTestCase()
{
    // The application goes before the desktop it is shown on.
    app.reset();
    tearDown();
    desktop.reset();
    bed.reset();
    // The logs (and whatever a test left there), for whoever looks into a failed run.
    if (work &&
        (m_anyFailed || qEnvironmentVariable("BERTHLINE_KEEP_WORK") == QLatin1String("1"))) {
        // Without this, destroying the QTemporaryDir would delete the folder.
        work->setAutoRemove(false);
        qCInfo(lcSupport).noquote() << "Kept" << work->path();
    }
}

void DesktopFixture::startApp(const QStringList& arguments)
{
    app = std::make_unique<GroupProcess>();
    // Each start gets its own log, app-1.log and then app-2.log, so a restart does not overwrite
    // the earlier one.
    appLog = work->filePath(QStringLiteral("app-%1.log").arg(++m_appStarts));
    QProcessEnvironment extra = appEnvironment;
    if (m_needs & Accessibility)
        extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QVERIFY(desktop->startApp(*app, appLog, arguments, extra));
    // A started process is not enough: the test goes on only when the desktop reports this very
    // process as the owner.
    QTRY_COMPARE_WITH_TIMEOUT(desktop->appOwner(), app->pid(), 15000);
}

void DesktopFixture::stopApp()
{
    if (!app)
        return;
    app->stop();
    app.reset();
    // Waits for the owner to vanish, so that a following startApp() does not meet the old one.
    QTRY_COMPARE_WITH_TIMEOUT(desktop->appOwner(), 0, 5000);
}

std::optional<DesktopFixture::AccessibleState>
DesktopFixture::accessibleState(const QString& name, const QString& role, int timeoutMs) const
{
    const QStringList arguments{QStringLiteral(ACCESSIBLE_BUTTON_SCRIPT),
                                QString::number(app->pid()), name, role, QStringLiteral("state")};
    const QDeadlineTimer deadline(timeoutMs);
    // The body runs before the deadline is tested, so even a timeout of 0 makes one attempt.
    do {
        GroupProcess lookup;
        if (!lookup.start(QStringLiteral("/usr/bin/python3"), arguments, desktop->environment()))
            return std::nullopt;
        // A lookup gets at least one second: with 300 ms left it may still take 1000, so the call
        // can overrun timeoutMs.
        if (lookup.finish(int(std::max<qint64>(1000, deadline.remainingTime()))) &&
            lookup.process().exitCode() == 0) {
            const QStringList lines =
                QString::fromUtf8(lookup.process().readAllStandardOutput()).split(u'\n');
            const QStringList parts = lines.value(0).split(u' ');
            // The script's first line holds four numbers, the second the word enabled or something
            // else, the third the state text. Output of another shape counts as not found yet and
            // is asked for again.
            if (parts.size() == 4 && lines.size() >= 3)
                return AccessibleState{
                    {parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()},
                    lines.at(1) == u"enabled",
                    lines.at(2)};
        }
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

// Polls like accessibleState() but reads only the rectangle. An empty role is left out of the
// arguments instead of being passed as an empty one, and a null rectangle means nothing was found
// in time.
QRect DesktopFixture::accessible(const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral(ACCESSIBLE_BUTTON_SCRIPT), QString::number(app->pid()),
                          name};
    if (!role.isEmpty())
        arguments << role;
    const QDeadlineTimer deadline(timeoutMs);
    do {
        GroupProcess lookup;
        if (!lookup.start(QStringLiteral("/usr/bin/python3"), arguments, desktop->environment()))
            return {};
        if (lookup.finish(int(std::max<qint64>(1000, deadline.remainingTime()))) &&
            lookup.process().exitCode() == 0) {
            const QStringList parts =
                QString::fromUtf8(lookup.process().readAllStandardOutput()).trimmed().split(u' ');
            if (parts.size() == 4)
                return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()};
        }
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    return {};
}

bool DesktopFixture::settledPicture(const QString& window, const QString& folder,
                                    const QString& name, int timeoutMs) const
{
    QDir().mkpath(folder);
    const QString file = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
    // Compared as pixels: the files differ in the time stamps ImageMagick writes into them.
    QImage previous;
    QImage image;
    (void)QTest::qWaitFor(
        [&] {
            // Two captures in a row must match. The first is compared with a null image and so
            // never matches, and a failed capture makes the comparison start over.
            previous = image;
            QFile::remove(file);
            image =
                desktop->run(QStringLiteral("import"), {QStringLiteral("-window"), window, file})
                    ? QImage(file)
                    : QImage();
            return !image.isNull() && image == previous;
        },
        timeoutMs);
    // Only a missing picture is a failure. One that was still changing at the timeout is kept as
    // last captured.
    if (image.isNull())
        return false;
    if (const QString copies = qEnvironmentVariable("BERTHLINE_SHOTS_DIR"); !copies.isEmpty()) {
        QDir().mkpath(copies);
        const QString copy = copies + u'/' + name + QStringLiteral(".png");
        // QFile::copy() does not overwrite, so a copy from an earlier run has to go first.
        QFile::remove(copy);
        return QFile::copy(file, copy);
    }
    return true;
}

bool DesktopFixture::clickPopupLine(int fromBottom, const QString& picture) const
{
    const xcb_window_t menu = XWindowTree(desktop->display()).popupOf(app->pid());
    if (menu == XCB_NONE)
        return false;
    // A slow program may not have its window viewable yet when it is found.
    QImage image;
    (void)QTest::qWaitFor(
        [&] {
            // Removed first, so that a picture left from an earlier call cannot be read as this
            // menu.
            QFile::remove(picture);
            if (desktop->run(QStringLiteral("import"),
                             {QStringLiteral("-window"), QString::number(menu), picture}))
                image = QImage(picture);
            return !image.isNull();
        },
        5000);
    const QList<int> lines = MenuImage::textLines(image);
    // Keeps the index below from going negative: with 5 lines, fromBottom 0 picks index 4 and 4
    // picks index 0, while 5 is refused.
    if (lines.size() <= fromBottom)
        return false;
    // The picture shows just the menu window, so a line's height in it serves directly as the y
    // coordinate relative to that window.
    return desktop
        ->run(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(menu),
               QStringLiteral("40"), QString::number(lines[lines.size() - 1 - fromBottom]),
               QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}
