/*
 * Shows a title above a list of drive rows, and leaves updating and finding the rows to
 * DriveRowList.
 */
#include "ui/control/OtherDrivesCard.h"

#include "ui/control/ControlStyle.h"
#include "ui/control/DriveRowList.h"

#include <QLabel>
#include <QVBoxLayout>

// The dividers start at 12, in line with the title's left margin below.
OtherDrivesCard::OtherDrivesCard(const DriveCommand::Send& commands, QWidget* parent)
    : Card(parent), m_title(new QLabel(this)), m_rows(new DriveRowList(commands, 12, this))
{
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(ControlStyle::headline(font()));
    m_title->setContentsMargins(12, 10, 12, 6);
    auto* layout = new QVBoxLayout(this);
    // The title and the rows bring their own margins, so the dividers can reach the card's right
    // edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addWidget(m_rows);
}

void OtherDrivesCard::setModel(const ControlModel::Others& model)
{
    m_title->setText(model.title);
    m_rows->setRows(model.rows);
}

// Null when the card has no row for that drive.
ControlDriveRow* OtherDrivesCard::row(const QString& driveID) const
{
    return m_rows->row(driveID);
}

#include "moc_OtherDrivesCard.cpp"
