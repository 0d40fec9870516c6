/*
 * Gives a window its shortcuts as QActions that it owns, three running the struct's functions and
 * two acting on the window itself. Separately, present() brings a window forward.
 */
#include "ui/WindowCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace
{
void add(QWidget* window, const QKeySequence& keys, std::function<void()> run)
{
    auto* action = new QAction(window);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [run = std::move(run)] { run(); });
    window->addAction(action);
}
} // namespace

void WindowCommands::install(QWidget* window) const
{
    // The functions are copied into the window's actions, so they must be set before install();
    // later changes do not reach that window.
    add(window, QKeySequence(Qt::CTRL | Qt::Key_Comma), showSettings);
    add(window, QKeySequence(Qt::CTRL | Qt::Key_0), showControlWindow);
    add(window, QKeySequence(Qt::CTRL | Qt::Key_Q), quit);
    add(window, QKeySequence(Qt::CTRL | Qt::Key_W), [window] { window->close(); });
    add(window, QKeySequence(Qt::CTRL | Qt::Key_M), [window] { window->showMinimized(); });
}

void present(QWidget* window)
{
    // show() alone would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
