/*
 * Shows a check box and a status text per drive and reports clicks through toggled(), without
 * storing anything itself. The owner passes the complete list to setRows() each time; widgets are
 * recreated only if the drive ids or their order differ.
 */
#include "ui/settings/MemberList.h"

#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

MemberList::MemberList(QWidget* parent) : QWidget(parent), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setColumnStretch(0, 1);
}

void MemberList::setRows(const QList<ProjectMembers::Row>& rows)
{
    bool sameDrives = rows.size() == m_lines.size();
    for (qsizetype i = 0; sameDrives && i < rows.size(); ++i)
        sameDrives = rows.at(i).driveID == m_lines.at(i).driveID;
    if (!sameDrives) {
        for (const Line& line : std::as_const(m_lines)) {
            // Hidden at once but deleted later, since this can run inside the toggled signal of
            // one of these boxes.
            line.box->hide();
            line.status->hide();
            line.box->deleteLater();
            line.status->deleteLater();
        }
        m_lines.clear();
        // The grid's row count does not shrink when widgets go, so new lines are added below the
        // emptied rows: with a count of 4, the next line goes to row 4.
        int at = m_layout->rowCount();
        for (const ProjectMembers::Row& row : rows) {
            auto* box = new QCheckBox(this);
            auto* status = SettingsStyle::caption(QString(), this);
            status->setWordWrap(false);
            status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_layout->addWidget(box, at, 0);
            m_layout->addWidget(status, at, 1);
            ++at;
            const QString id = row.driveID;
            connect(box, &QCheckBox::toggled, this,
                    [this, id](bool checked) { Q_EMIT toggled(id, checked); });
            m_lines.append({id, box, status});
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Line& line = m_lines.at(i);
        // Without the blocker, setChecked() would emit toggled() as if the user had clicked.
        const QSignalBlocker blocker(line.box);
        line.box->setText(rows.at(i).title);
        line.box->setChecked(rows.at(i).member);
        line.status->setText(rows.at(i).status);
    }
}

QCheckBox* MemberList::box(const QString& driveID) const
{
    for (const Line& line : m_lines)
        if (line.driveID == driveID)
            return line.box;
    return nullptr;
}

#include "moc_MemberList.cpp"
