#pragma once

#include "commands/DriveCommand.h"
#include "control/WindowFrameStore.h"
#include "platform/Scheduler.h"
#include "ui/WindowCommands.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

class CommandDispatcher;
class ControlPanel;
class StateFeed;

// The control window: made on the first show() and kept for the life of the program (closing it
// hides it), where the user left it last time. While it is on screen it shows the engine's state
// as it changes, and every few seconds in any case so that free space stays current.
class ControlWindowController : public QObject
{
    Q_OBJECT
public:
    static inline const QString frameName = QStringLiteral("BerthlineControlWindow");
    static constexpr std::chrono::milliseconds refreshInterval{5000};
    // How long after the last move or resize the frame is written.
    static constexpr std::chrono::milliseconds frameSaveDelay{500};
    static constexpr QSize defaultSize{480, 540};

    ControlWindowController(const StateFeed& state, Scheduler& scheduler,
                            const CommandDispatcher& commands, WindowCommands windowCommands,
                            const QString& stateFolder = WindowFrameStore::defaultFolder(),
                            QObject* parent = nullptr);
    ~ControlWindowController() override;

    // Makes the window on first use, then brings it forward: de-minimised, raised, active.
    void show();
    // For the hot key: closes the window when it is the active one, else shows it.
    void toggle();

    // None until the first show().
    ControlPanel* window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create();
    void changed();
    void refresh();
    void tick();
    void frameChanged();
    void saveFrame();

    const StateFeed& m_state;
    Scheduler& m_scheduler;
    DriveCommand::Send m_commands;
    WindowCommands m_windowCommands;
    WindowFrameStore m_frames;
    std::unique_ptr<ControlPanel> m_window;
    std::optional<Scheduler::Token> m_tick;
    std::optional<Scheduler::Token> m_frameSave;
    bool m_refreshPosted = false;
};
