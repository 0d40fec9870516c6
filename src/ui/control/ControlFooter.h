#pragma once

#include "commands/DriveCommand.h"
#include "control/ControlModel.h"

#include <QWidget>

class BusySpinner;
class QPushButton;

// The all-drives commands, a spinner while anything runs, and the way into the settings.
class ControlFooter : public QWidget
{
    Q_OBJECT
public:
    explicit ControlFooter(const DriveCommand::Send& commands, QWidget* parent = nullptr);

    void setModel(const ControlModel& model);

private:
    QPushButton* m_mountAll;
    QPushButton* m_unmountAll;
    QPushButton* m_ejectAll;
    BusySpinner* m_spinner;
};
