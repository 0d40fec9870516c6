#pragma once

#include "settings/ProjectMembers.h"

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;

// The member toggles of one section of the project editor: a check box per drive with its
// status on the right. Rows are updated in place while the same drives are listed, so a click
// is never answered by destroying the box that was clicked.
class MemberList final : public QWidget
{
    Q_OBJECT
public:
    explicit MemberList(QWidget* parent = nullptr);

    void setRows(const QList<ProjectMembers::Row>& rows);
    QCheckBox* box(const QString& driveID) const;

Q_SIGNALS:
    void toggled(const QString& driveID, bool member);

private:
    struct Line {
        QString driveID;
        QCheckBox* box;
        QLabel* status;
    };

    QGridLayout* m_layout;
    QList<Line> m_lines;
};
