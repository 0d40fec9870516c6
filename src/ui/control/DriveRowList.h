#pragma once

#include "commands/DriveCommand.h"
#include "control/DriveRowModel.h"
#include "ui/control/KeyedWidgets.h"

#include <QWidget>

class ControlDriveRow;

// The drive rows of one card, each with its divider, kept by drive id.
class DriveRowList : public QWidget
{
    Q_OBJECT
public:
    DriveRowList(const DriveCommand::Send& commands, int dividerIndent, QWidget* parent = nullptr);

    void setRows(const QList<DriveRowModel>& rows);
    ControlDriveRow* row(const QString& driveID) const { return m_rows.find(driveID); }

private:
    const DriveCommand::Send& m_commands;
    int m_dividerIndent;
    KeyedWidgets<ControlDriveRow, QString> m_rows;
};
