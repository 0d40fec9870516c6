#pragma once

#include "control/DriveRowModel.h"
#include "ui/control/KeyedWidgets.h"

#include <QWidget>

class ControlCommands;
class DriveRow;

// The drive rows of one card, each with its divider, kept by drive id.
class DriveRowList : public QWidget
{
    Q_OBJECT
public:
    DriveRowList(ControlCommands& commands, int dividerIndent, QWidget* parent = nullptr);

    void setRows(const QList<DriveRowModel>& rows);
    DriveRow* row(const QString& driveID) const { return m_rows.find(driveID); }

private:
    ControlCommands& m_commands;
    int m_dividerIndent;
    KeyedWidgets<DriveRow, QString> m_rows;
};
