#pragma once

#include "commands/DriveCommand.h"
#include "control/ControlModel.h"
#include "ui/control/KeyedWidgets.h"

#include <QUuid>
#include <QWidget>

class ControlFooter;
class ControlDriveRow;
class EmptyState;
class OtherDrivesCard;
class ProjectCard;
class QScrollArea;

// The control window's content: a scrolling column of the empty state, the project cards and
// the other drives' card, then the footer. It draws a model, changing only what differs from the
// one it drew before.
class ControlPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ControlPanel(const DriveCommand::Send& commands, QWidget* parent = nullptr);

    const ControlModel& model() const { return m_model; }
    void setModel(const ControlModel& model);

    // For tests and the window's owner: the widgets as they stand.
    QScrollArea* scrollArea() const { return m_scroll; }
    ProjectCard* card(const QUuid& projectID) const { return m_cards.find(projectID); }
    const QList<ProjectCard*>& cards() const { return m_cards.widgets(); }
    OtherDrivesCard* otherDrives() const { return m_others; }
    // The row of the drive in the project's card, or in the other drives' card without one.
    ControlDriveRow* row(const QString& driveID, const QUuid& projectID = {}) const;

private:
    const DriveCommand::Send& m_commands;
    ControlModel m_model;
    bool m_shown = false;
    QScrollArea* m_scroll;
    EmptyState* m_empty;
    KeyedWidgets<ProjectCard, QUuid> m_cards;
    OtherDrivesCard* m_others;
    ControlFooter* m_footer;
};
