#pragma once

#include "menu/MenuItem.h"

#include <functional>
#include <optional>

class Engine;
struct Drive;
struct Project;

// Runs what a status menu entry stands for. The entry's project or drive is looked up again at
// the moment of the click: one that is gone meanwhile (deleted, unplugged) makes the click do
// nothing.
class MenuCommands
{
public:
    // The ways into the windows and out of the program, given by the application.
    struct Windows {
        std::function<void()> openWindow;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    MenuCommands(Engine& engine, Windows windows);

    void run(MenuItem::Action action, const QString& id) const;

private:
    std::optional<Project> project(const QString& id) const;
    std::optional<Drive> drive(const QString& id) const;

    Engine& m_engine;
    Windows m_windows;
};
