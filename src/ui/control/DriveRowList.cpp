/*
 * Keeps one ControlDriveRow for each drive id, in the order of the models given to setRows().
 */
#include "ui/control/DriveRowList.h"

#include "ui/control/ControlDriveRow.h"

#include <QVBoxLayout>

// The rows start at position 0, since the layout holds nothing else.
DriveRowList::DriveRowList(const DriveCommand::Send& commands, int dividerIndent, QWidget* parent)
    : QWidget(parent), m_commands(commands), m_dividerIndent(dividerIndent),
      m_rows(new QVBoxLayout(this), 0)
{
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DriveRowList::setRows(const QList<DriveRowModel>& rows)
{
    m_rows.setModels(
        rows, [](const DriveRowModel& row) { return row.drive.id; },
        [this](const QString& id) {
            auto* row = new ControlDriveRow(m_commands, m_dividerIndent, this);
            row->setObjectName(QStringLiteral("drive:") + id);
            return row;
        });
    // An empty list is hidden, so that it takes no room in the card.
    setVisible(!rows.isEmpty());
}

#include "moc_DriveRowList.cpp"
