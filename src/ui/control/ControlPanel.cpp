/*
 * Lays out the window's content and hands each part its share of one ControlModel. The project
 * cards come and go with the model, kept by project id in m_cards; the other parts exist from the
 * start and are shown or hidden. The cards and the footer get the same sender by reference, so it
 * must outlive the panel.
 */
#include "ui/control/ControlPanel.h"

#include "ui/control/ControlFooter.h"
#include "ui/control/Divider.h"
#include "ui/control/EmptyState.h"
#include "ui/control/OtherDrivesCard.h"
#include "ui/control/ProjectCard.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace
{
// Called from the initialiser list, because m_cards needs the layout at construction. This relies
// on m_scroll being declared before m_cards.
QVBoxLayout* makeColumn(QScrollArea* scroll)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    scroll->setWidget(content);
    return column;
}
} // namespace

ControlPanel::ControlPanel(const DriveCommand::Send& commands, QWidget* parent)
    : QWidget(parent), m_commands(commands), m_scroll(new QScrollArea(this)),
      m_empty(new EmptyState), m_cards(makeColumn(m_scroll), 1),
      m_others(new OtherDrivesCard(commands)), m_footer(new ControlFooter(commands, this))
{
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_others->setObjectName(QStringLiteral("otherDrives"));
    m_footer->setObjectName(QStringLiteral("footer"));

    // The empty state takes position 0 and the cards start at 1, as m_cards was told. Three cards
    // fill positions 1 to 3 and move the other drives' card to 4. Adding the two widgets here also
    // gives them their parent.
    auto* column = static_cast<QVBoxLayout*>(m_scroll->widget()->layout());
    column->addWidget(m_empty);
    column->addWidget(m_others);
    column->addStretch(1);
    m_empty->hide();
    m_others->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(new Divider(0, this));
    layout->addWidget(m_footer);
    setMinimumSize(400, 300);
}

void ControlPanel::setModel(const ControlModel& model)
{
    if (m_shown && model == m_model)
        return;
    m_shown = true;
    m_model = model;
    m_empty->setVisible(model.empty);
    // The first function gives a card's key; the second runs only for a project id that has no
    // card yet.
    m_cards.setModels(
        model.cards, [](const ProjectCardModel& card) { return card.project.id; },
        [this](const QUuid& id) {
            auto* card = new ProjectCard(m_commands);
            card->setObjectName(QStringLiteral("project:") + id.toString(QUuid::WithoutBraces));
            return card;
        });
    // The card is filled before it is shown, so it does not appear with earlier rows.
    if (model.others)
        m_others->setModel(*model.others);
    m_others->setVisible(model.others.has_value());
    m_footer->setModel(model);
}

// A null project id selects the other drives' card. The result is null when the project has no
// card or the card has no such row.
ControlDriveRow* ControlPanel::row(const QString& driveID, const QUuid& projectID) const
{
    if (projectID.isNull())
        return m_others->row(driveID);
    const ProjectCard* card = m_cards.find(projectID);
    return card ? card->row(driveID) : nullptr;
}

#include "moc_ControlPanel.cpp"
