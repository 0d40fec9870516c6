#pragma once

#include "commands/DriveCommand.h"
#include "control/ProjectCardModel.h"
#include "ui/control/Card.h"

class BusySpinner;
class ControlDriveRow;
class DriveRowList;
class ElidedLabel;
class IconLabel;
class QLabel;
class QPushButton;
class Divider;

// One project: its state icon, name, summary or progress, Mount and Unmount, a row for each
// connected drive and the names of the missing ones.
class ProjectCard : public Card
{
    Q_OBJECT
public:
    explicit ProjectCard(const DriveCommand::Send& commands, QWidget* parent = nullptr);

    const ProjectCardModel& model() const { return m_model; }
    void setModel(const ProjectCardModel& model);
    ControlDriveRow* row(const QString& driveID) const;

private:
    const DriveCommand::Send& m_commands;
    ProjectCardModel m_model;
    bool m_shown = false;
    IconLabel* m_icon;
    ElidedLabel* m_title;
    QLabel* m_subtitle;
    BusySpinner* m_spinner;
    QPushButton* m_mount;
    QPushButton* m_unmount;
    DriveRowList* m_rows;
    Divider* m_missingDivider;
    QLabel* m_missing;
};
