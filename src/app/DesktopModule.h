#pragma once

// The tray application lives in a module of its own (Qt Widgets, GIO, X11 and the rest), loaded
// only by the start that becomes the main instance: `berthline --list` and hand-overs to a
// running instance never load a GUI library.
namespace DesktopModule
{
// Loads the module found beside the program (or in the installed library folder) and runs the
// application in it; returns its exit status, or 1 with a message when it cannot be loaded.
// No application object may exist when it is called.
int run(int argc, char** argv);
} // namespace DesktopModule
