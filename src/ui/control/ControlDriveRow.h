#pragma once

#include "commands/DriveCommand.h"
#include "control/DriveRowModel.h"

#include <QWidget>

class Badge;
class BusySpinner;
class ElidedLabel;
class IconLabel;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

// One drive in the control window, with a divider above it: icon, label, Avid badge, status,
// free-space bar, a spinner while busy, the mount button and the "…" menu. Kept while its drive
// stays in its card and updated in place, so a menu the user has open stays open.
class ControlDriveRow : public QWidget
{
    Q_OBJECT
public:
    // `dividerIndent`: where the divider above the row starts.
    ControlDriveRow(const DriveCommand::Send& commands, int dividerIndent,
                    QWidget* parent = nullptr);

    const DriveRowModel& model() const { return m_model; }
    void setModel(const DriveRowModel& model);

    // The "…" menu's entries for the current state (rebuilt each time the menu opens).
    QMenu* menu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu();

    const DriveCommand::Send& m_commands;
    int m_dividerIndent;
    DriveRowModel m_model;
    bool m_shown = false;
    IconLabel* m_icon;
    ElidedLabel* m_label;
    Badge* m_badge;
    QLabel* m_status;
    QProgressBar* m_bar;
    BusySpinner* m_spinner;
    QPushButton* m_button;
    QToolButton* m_menuButton;
    QMenu* m_menu;
};
