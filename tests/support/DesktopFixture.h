#pragma once

#include "GroupProcess.h"
#include "PrivateDesktop.h"
#include "TestBed.h"

#include <QFlags>
#include <QObject>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// What every test of the real program on a private desktop starts from: a work folder for the
// session's home and the logs, the desktop, the UDisks2 test bed when the test needs drives, and
// the program's instance, with a log of its own for each start. A failed case prints the
// program's log; the work folder is kept when the set-up or any case failed, or always with
// BERTHLINE_KEEP_WORK=1. A test derives from it, puts its own set-up in setUp(), and leaves
// initTestCase, cleanup and cleanupTestCase to it, so that no test tears down differently.
class DesktopFixture : public QObject
{
    Q_OBJECT

public:
    enum Need {
        Drives = 0x1,        // the UDisks2 test bed (skipped where it may not run)
        Accessibility = 0x2, // the program's widgets on the accessibility bus, found by name
    };
    Q_DECLARE_FLAGS(Needs, Need)

protected:
    // The work folder is berthline-NAME-XXXXXX in the temporary folder; `panel` says which
    // desktop the program runs on.
    DesktopFixture(const QString& name, Needs needs,
                   PrivateDesktop::Panel panel = PrivateDesktop::Panel::trayer);

    // The test's own set-up, once the desktop (and the bed) run: a QVERIFY or QSKIP in it ends
    // the set-up.
    virtual void setUp() {}
    // What a failed case prints before the program's log.
    virtual void describeFailure() {}
    // Run at the end, after the program has ended and before the desktop and the bed go.
    virtual void tearDown() {}

    // Starts the program in the session with `arguments` and waits until it owns the
    // application id.
    void startApp(const QStringList& arguments = {QStringLiteral("--background")});
    // Ends the program, if it runs, and waits until the application id is free.
    void stopApp();

    // The screen rectangle of the program's control with this accessible name and AT-SPI role
    // (roles joined by "|"; a push button when none), once it is there, at most `timeoutMs`;
    // empty when it never is.
    QRect accessible(const QString& name, const QString& role = {}, int timeoutMs = 15000) const;
    // The same control's state as a screen reader reads it; none when it never shows.
    struct AccessibleState {
        QRect rect;
        bool enabled = false;
        QString description; // the tool tip
    };
    std::optional<AccessibleState> accessibleState(const QString& name, const QString& role,
                                                   int timeoutMs = 15000) const;

    // On X11, where the program pops up its own rich menu: clicks the line of text `fromBottom`
    // lines above the menu's last (0: the last, "Quit Berthline"), found in a picture of the
    // menu saved as `picture`. False when no menu is open or the line is not there.
    bool clickPopupLine(int fromBottom, const QString& picture) const;

    // A picture of a window (`root`: the whole screen, where a tool tip, a window of its own,
    // shows too) as the user sees it once the program has drawn its last change: pictures are
    // taken until two in a row are the same, at most `timeoutMs` (then the last one stays).
    // Saved as FOLDER/NAME.png in the test's folder, and copied to $BERTHLINE_SHOTS_DIR when it
    // is set. False when no picture could be taken or kept.
    bool settledPicture(const QString& window, const QString& folder, const QString& name,
                        int timeoutMs = 5000) const;

    // Added to the program's environment at each start.
    QProcessEnvironment appEnvironment;

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<TestBed> bed;
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<GroupProcess> app;
    QString appLog; // the log of the program's last start

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

private:
    void start();

    QString m_name;
    Needs m_needs;
    PrivateDesktop::Panel m_panel;
    int m_appStarts = 0;
    bool m_anyFailed = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DesktopFixture::Needs)
