/*
 * Creates the control window on demand and keeps it in step with the engine's state. Refreshes
 * come from the feed's signals, which changed() gathers into one posted call, and from tick(),
 * which schedules itself again while the window is visible. Both end in refresh(), which draws a
 * fresh snapshot. The window's position takes its own path: the event filter reports moves and
 * resizes to frameChanged(), which delays saveFrame(), while hiding saves at once.
 */
#include "ui/control/ControlWindowController.h"

#include "commands/CommandDispatcher.h"
#include "control/ControlModel.h"
#include "control/FramePlacement.h"
#include "state/StateFeed.h"
#include "ui/IconTheme.h"
#include "ui/control/ControlPanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

ControlWindowController::ControlWindowController(const StateFeed& state, Scheduler& scheduler,
                                                 const CommandDispatcher& commands,
                                                 WindowCommands windowCommands,
                                                 const QString& stateFolder, QObject* parent)
    : QObject(parent), m_state(state), m_scheduler(scheduler),
      m_commands(commands.sender(CommandOrigin::window)),
      m_windowCommands(std::move(windowCommands)), m_frames(stateFolder)
{
    connect(&state, &StateFeed::configChanged, this, &ControlWindowController::changed);
    connect(&state, &StateFeed::drivesChanged, this, &ControlWindowController::changed);
    connect(&state, &StateFeed::inFlightChanged, this, &ControlWindowController::changed);
    connect(&state, &StateFeed::avidStatesChanged, this, &ControlWindowController::changed);
    // Fresh free-space figures arrive a moment after they were asked for.
    connect(&state, &StateFeed::spaceChanged, this, &ControlWindowController::changed);
}

ControlWindowController::~ControlWindowController()
{
    // The scheduled callbacks use this object, so those still waiting are cancelled.
    if (m_tick)
        m_scheduler.cancel(*m_tick);
    if (m_frameSave)
        m_scheduler.cancel(*m_frameSave);
}

void ControlWindowController::show()
{
    if (!m_window)
        create();
    // The content is brought up to date before the window comes forward, so it does not open with
    // old figures.
    refresh();
    present(m_window.get());
    // A tick may still be waiting from before the window was closed. Hidden after 2 seconds and
    // shown again after 4, the window goes on with the same tick instead of starting a second
    // series.
    if (!m_tick)
        m_tick = m_scheduler.scheduleFor(this, refreshInterval, [this] { tick(); });
}

void ControlWindowController::toggle()
{
    // A window that is visible but not active is brought forward, not closed.
    if (m_window && m_window->isVisible() && m_window->isActiveWindow())
        m_window->close();
    else
        show();
}

void ControlWindowController::create()
{
    // Has to come before the panel, whose footer loads theme icons in its constructor.
    IconTheme::ensure();
    // The panel refers to m_commands, which is declared before m_window and is therefore destroyed
    // after it.
    m_window = std::make_unique<ControlPanel>(m_commands);
    m_window->setObjectName(QStringLiteral("controlWindow"));
    m_window->setWindowTitle(QStringLiteral("Berthline"));
    // Closing this window must not count as closing the last one, which would end the program.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_windowCommands.install(m_window.get());

    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
    if (const std::optional<QRect> saved = m_frames.frame(frameName)) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        m_window->setGeometry(
            FramePlacement::place(*saved, screens, primaryArea, m_window->minimumSize()));
    } else {
        // In an available area of 1920 x 1040 at the origin, the default 480 x 540 lands at 720,
        // 250.
        QRect centred(QPoint(), defaultSize);
        centred.moveCenter(primaryArea.center());
        m_window->setGeometry(centred);
    }
    m_window->installEventFilter(this);
}

void ControlWindowController::changed()
{
    // One evaluation for all the changes of one turn of the event loop; none while nobody can
    // see the window (show() evaluates first).
    if (!m_window || !m_window->isVisible() || m_refreshPosted)
        return;
    m_refreshPosted = true;
    m_scheduler.postFor(this, [this] {
        // Cleared before the refresh, so that a later change can post the next one.
        m_refreshPosted = false;
        // The window may have been closed between posting and running.
        if (m_window->isVisible())
            refresh();
    });
}

void ControlWindowController::refresh()
{
    m_window->setModel(ControlModel::of(m_state.snapshot()));
}

void ControlWindowController::tick()
{
    // This token is used up. Left in place, it would make show() believe a tick is still waiting,
    // and the series would not start again.
    m_tick.reset();
    // Only while the window is on screen: a hidden window costs no wake-ups.
    if (!m_window->isVisible())
        return;
    refresh();
    m_tick = m_scheduler.scheduleFor(this, refreshInterval, [this] { tick(); });
}

bool ControlWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event still goes on to the window.
    if (watched == m_window.get()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            frameChanged();
            break;
        case QEvent::Hide:
            saveFrame();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ControlWindowController::frameChanged()
{
    // Geometry set before the window is visible, as in create(), is not a change made by the user.
    if (!m_window->isVisible())
        return;
    // Each move or resize restarts the wait: events at 0, 100 and 200 ms lead to one save at 700
    // ms.
    if (m_frameSave)
        m_scheduler.cancel(*m_frameSave);
    m_frameSave = m_scheduler.scheduleFor(this, frameSaveDelay, [this] {
        m_frameSave.reset();
        saveFrame();
    });
}

void ControlWindowController::saveFrame()
{
    // This save covers a waiting one as well, so hiding the window soon after a move does not save
    // twice.
    if (m_frameSave) {
        m_scheduler.cancel(*m_frameSave);
        m_frameSave.reset();
    }
    // A maximised or minimised window is remembered by its normal geometry, so that it opens at
    // that size next time.
    const QRect frame = m_window->isMaximized() || m_window->isMinimized()
                            ? m_window->normalGeometry()
                            : m_window->geometry();
    // An unchanged frame is not written again; with none stored yet, the comparison counts as
    // different.
    if (frame.isValid() && m_frames.frame(frameName) != frame)
        m_frames.save(frameName, frame);
}

#include "moc_ControlWindowController.cpp"
