#pragma once

#include "commands/DriveCommand.h"
#include "control/ControlModel.h"
#include "ui/control/Card.h"

class ControlDriveRow;
class DriveRowList;
class QLabel;

// The drives no project names, under "Other Drives" ("Drives" when there are no projects).
class OtherDrivesCard : public Card
{
    Q_OBJECT
public:
    explicit OtherDrivesCard(const DriveCommand::Send& commands, QWidget* parent = nullptr);

    void setModel(const ControlModel::Others& model);
    ControlDriveRow* row(const QString& driveID) const;

private:
    QLabel* m_title;
    DriveRowList* m_rows;
};
