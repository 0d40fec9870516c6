#pragma once

#include "menu/ExportedMenu.h"
#include "menu/MenuItem.h"
#include "menu/RowWidth.h"
#include "menu/StatusMenuModel.h"
#include "ui/tray/ScrollingMenuStyle.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

class CommandDispatcher;
class MenuRowWidget;
class StateFeed;

// Berthline's own menu of projects and drives, popped up at the pointer from the tray icon.
// Rebuilt from the engine's state each time it opens; while open it follows the engine: operations
// starting and ending and mounts coming and going update the rows in place, a changed set of
// drives or a changed Avid state rebuilds it. Holding Alt shows the drives' eject commands,
// holding Ctrl their Avid media switches. Main thread only.
class StatusMenu final : public QObject
{
    Q_OBJECT
public:
    StatusMenu(const StateFeed& state, const CommandDispatcher& commands,
               QObject* parent = nullptr);
    ~StatusMenu() override;

    // Opens the menu beside the tray icon's frame `icon` (global coordinates; null where the host
    // does not tell it), else at the pointer `at`, wholly on the screen.
    void popup(const QRect& icon, QPoint at);
    // Closes the menu when open, so that an alert can take its place.
    void close();
    bool isOpen() const { return m_open; }
    QMenu& menu() { return m_menu; }
    // Builds, polishes and creates the menu's window ahead of its first opening, so that the
    // first click is as quick as the rest. Once the drives are known: at login the mounts go
    // first.
    void warmUp();

    // Where a popup cannot be placed (no global pointer position on Wayland), the tray host
    // draws the same entries as plain items, the pills and modifier commands as sub-items:
    // `sink` gets them now and after every change.
    static bool canPopUp();
    using Export = std::function<void(const QList<ExportedEntry>& entries)>;
    void exportTo(Export sink);
    // Runs a command chosen from the menu, after the event that chose it is done.
    void choose(const DriveCommand& command) { run(command.verb, command.target); }

    // Shows the entries for the held modifiers (also read from the keyboard when the menu opens).
    void showAlternates(MenuItem::Modifier held);

public Q_SLOTS:
    void rebuild();
    // Updates the entries in place, or rebuilds when the entries themselves changed (drives,
    // projects, alternates).
    void refreshRows();

private:
    struct Entry {
        MenuItem item;
        QAction* action = nullptr;
        MenuRowWidget* row = nullptr; // project and drive rows (alternates have neither)
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    RowWidth::Measure measure() const;
    StatusMenuModel::Menu build() const;
    void fill(const StatusMenuModel::Menu& model);
    void keepOnScreen();
    void add(const MenuItem& item, qreal width);
    void addRow(const MenuItem& item, qreal width);
    // Runs the command after the event that asked for it is done: it may rebuild the menu, and
    // with it the row whose click is being handled.
    void run(MenuItem::Action action, const QString& id);
    void syncExport();

    const StateFeed& m_state;
    const CommandDispatcher& m_commands;
    ScrollingMenuStyle m_style; // outlives the menu that uses it
    QMenu m_menu;
    Export m_export;
    QList<Entry> m_entries;
    MenuItem::Modifier m_held = MenuItem::Modifier::none;
    bool m_open = false;
    bool m_warm = false;
    bool m_builtForPopup = false;
};
