/*
 * Shows one project as a card: a header with icon, two lines of text, spinner and two buttons,
 * then the drive rows and the names of missing drives. setModel keeps a copy of the
 * ProjectCardModel and hands its fields to the widgets. The buttons read the project's id from
 * that copy when clicked, send a DriveCommand through m_commands and change nothing on the card
 * themselves. The card looks different only once a later model is set.
 */
#include "ui/control/ProjectCard.h"

#include "ui/ElidedLabel.h"
#include "ui/control/BusySpinner.h"
#include "ui/control/ControlStyle.h"
#include "ui/control/Divider.h"
#include "ui/control/DriveRowList.h"
#include "ui/control/IconLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int iconSize = 20;
// The header's left margin of 12, this width and the header's spacing of 10 make 12 + 22 + 10 =
// 44, the inset below. Change one and the inset has to follow.
constexpr int iconWidth = 22;
// Dividers and the missing drives line up with the rows' labels, under the card's title.
constexpr int inset = 44;

// Secondary leaves the switch and takes the last return. Its colour is asked of the widget, while
// green and orange are the same for any widget.
QColor tintColor(ProjectCardModel::Tint tint, const QWidget* widget)
{
    switch (tint) {
    case ProjectCardModel::Tint::green:
        return ControlStyle::green;
    case ProjectCardModel::Tint::orange:
        return ControlStyle::orange;
    case ProjectCardModel::Tint::secondary:
        break;
    }
    return ControlStyle::secondary(widget);
}
} // namespace

// The command sender is held by reference, so it has to outlive the card.
ProjectCard::ProjectCard(const DriveCommand::Send& commands, QWidget* parent)
    : Card(parent), m_commands(commands), m_icon(new IconLabel(iconSize, iconWidth, this)),
      m_title(new ElidedLabel(this)), m_subtitle(new QLabel(this)),
      m_spinner(new BusySpinner(this)), m_mount(new QPushButton(QStringLiteral("Mount"), this)),
      m_unmount(new QPushButton(QStringLiteral("Unmount"), this)),
      m_rows(new DriveRowList(commands, inset, this)), m_missingDivider(new Divider(inset, this)),
      m_missing(new QLabel(this))
{
    m_icon->setObjectName(QStringLiteral("stateIcon"));
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_mount->setObjectName(QStringLiteral("mountButton"));
    m_unmount->setObjectName(QStringLiteral("unmountButton"));
    m_missing->setObjectName(QStringLiteral("missing"));

    m_title->setFont(ControlStyle::headline(font()));
    m_subtitle->setFont(ControlStyle::caption(font()));
    ControlStyle::makeSecondary(m_subtitle);
    m_missing->setFont(ControlStyle::caption(font()));
    ControlStyle::makeSecondary(m_missing);
    m_missing->setWordWrap(true);
    m_missing->setContentsMargins(inset, 8, 12, 8);
    connect(m_mount, &QPushButton::clicked, this, [this] {
        m_commands(DriveCommand::project(DriveCommand::Verb::turnOn, m_model.project.id));
    });
    connect(m_unmount, &QPushButton::clicked, this, [this] {
        m_commands(DriveCommand::project(DriveCommand::Verb::turnOff, m_model.project.id));
    });

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(10);
    header->addWidget(m_icon);
    header->addLayout(titles, 1);
    // Works out as 8 - 10 = -2, which takes the layout's spacing of 10 after the titles down to 8.
    header->addSpacing(8 - header->spacing());
    header->addWidget(m_spinner);
    header->addWidget(m_mount);
    header->addWidget(m_unmount);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_rows);
    layout->addWidget(m_missingDivider);
    layout->addWidget(m_missing);
}

void ProjectCard::setModel(const ProjectCardModel& model)
{
    // An unchanged model costs no redraw. m_shown lets the first one through even when it equals
    // the default-constructed m_model, which has not reached the widgets yet.
    if (m_shown && model == m_model)
        return;
    m_shown = true;
    m_model = model;
    m_icon->setIcon(model.icon, tintColor(model.tint, this));
    m_title->setText(model.title);
    m_subtitle->setText(model.subtitle);
    m_spinner->setVisible(model.busy);
    m_mount->setEnabled(model.mountEnabled);
    m_unmount->setEnabled(model.unmountEnabled);
    m_rows->setRows(model.rows);
    m_missing->setText(model.missing);
    // With no missing drives the divider goes as well, or a line would be left under the last row.
    m_missing->setVisible(!model.missing.isEmpty());
    m_missingDivider->setVisible(!model.missing.isEmpty());
}

ControlDriveRow* ProjectCard::row(const QString& driveID) const
{
    return m_rows->row(driveID);
}

#include "moc_ProjectCard.cpp"
