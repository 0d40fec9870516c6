/*
 * Draws one drive row and passes the user's choices on through the Choices callbacks. The
 * constructor builds the widgets and fills the pickers once; show then puts a DriveRow into them
 * as often as needed. m_row is the copy last shown, and its id goes with each choice made, so show
 * has to run before a choice can name its drive. A choice is not stored here: whoever set the
 * callbacks saves it and calls show again with the result.
 */
#include "ui/settings/DriveRowWidget.h"

#include "settings/DrivePolicyLabels.h"
#include "settings/StudioRights.h"
#include "ui/ElidedLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// The plug-in picker's item data: the default item, then the policies by their case number.
constexpr int defaultItem = -1;

// Returns the label in its own type, so it can be used inside the constructor's initialiser list.
// The size is relative: 10 points become 8.5.
template <typename Label> Label* small(Label* label)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    return small(new QLabel(text, parent));
}

// The colour is read from the parent's palette, because the label's own WindowText has been
// overwritten by an earlier call. That is how a row gets its normal colour back after being
// selected.
void setTextColour(QWidget* label, QPalette::ColorRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, label->parentWidget()->palette().color(role));
    label->setPalette(palette);
}

QComboBox* picker(const QString& name, int width, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setFixedWidth(width);
    return combo;
}

} // namespace

// All four callbacks in Choices have to be set, since calling an empty std::function throws.
DriveRowWidget::DriveRowWidget(Choices choices, QWidget* parent)
    : QWidget(parent), m_choices(std::move(choices)), m_icon(new QLabel(this)),
      m_name(new ElidedLabel(this)), m_subtitle(small(new ElidedLabel(this))),
      m_policy(picker(QStringLiteral("policy"), 190, this)),
      m_forget(new QPushButton(QStringLiteral("Forget"), this)),
      m_avid(picker(QStringLiteral("avid"), 130, this)),
      m_indexing(picker(QStringLiteral("indexing"), 110, this))
{
    m_icon->setObjectName(QStringLiteral("icon"));
    m_name->setObjectName(QStringLiteral("name"));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_forget->setObjectName(QStringLiteral("forget"));
    m_forget->setToolTip(QStringLiteral("Remove from Berthline and all projects. Only for drives "
                                        "that aren't connected."));
    QFont medium = m_name->font();
    medium.setWeight(QFont::Medium);
    m_name->setFont(medium);
    // A long name or project list ends in "…" at the pickers (whole in the tool tip) instead of
    // pushing them out of the window.
    for (ElidedLabel* label : {m_name, m_subtitle})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_avid->setToolTip(QStringLiteral("Show or hide the drive's Avid MediaFiles folder each time "
                                      "it mounts."));
    m_indexing->setToolTip(QStringLiteral("Whether the desktop search indexer may index the drive; "
                                          "Off puts a .trackerignore file at its top."));

    // Each item carries its policy as an int, so the handlers and show find items by their data
    // and do not depend on their order.
    for (AvidPolicy policy : DrivePolicyLabels::avidPolicies)
        m_avid->addItem(DrivePolicyLabels::label(policy), int(policy));
    for (SpotlightPolicy policy : DrivePolicyLabels::indexingPolicies)
        m_indexing->addItem(DrivePolicyLabels::label(policy), int(policy));
    // The default item stays at index 0, where show writes its text. The separator counts as an
    // item at index 1, so the policies start at index 2 and an index is not a policy's number.
    m_policy->addItem(QString(), defaultItem);
    m_policy->insertSeparator(1);
    for (MountPolicy policy : DrivePolicyLabels::mountPolicies)
        m_policy->addItem(DrivePolicyLabels::label(policy), int(policy));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);

    auto* plugIn = new QHBoxLayout;
    plugIn->setSpacing(8);
    plugIn->addStretch();
    plugIn->addWidget(caption(QStringLiteral("Plug-in"), this));
    plugIn->addWidget(m_policy);
    plugIn->addWidget(m_forget);
    auto* media = new QHBoxLayout;
    media->setSpacing(8);
    media->addStretch();
    media->addWidget(caption(QStringLiteral("Avid media"), this));
    media->addWidget(m_avid);
    media->addWidget(caption(QStringLiteral("Indexing"), this));
    media->addWidget(m_indexing);
    m_secondary.append(m_subtitle);
    // Picks up the two captions, so it has to come after both are created. The icon is a QLabel
    // too but has no text to colour.
    for (QLabel* label : findChildren<QLabel*>())
        if (label != m_icon)
            m_secondary.append(label);
    setSelected(false);
    auto* pickers = new QVBoxLayout;
    pickers->setSpacing(4);
    pickers->addLayout(plugIn);
    pickers->addLayout(media);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(12);
    layout->addWidget(m_icon);
    layout->addLayout(texts, 1);
    layout->addLayout(pickers);

    // activated comes only from the user's hand, not from setCurrentIndex, so filling the pickers
    // in show does not report a choice.
    connect(m_policy, &QComboBox::activated, this, &DriveRowWidget::choosePolicy);
    connect(m_avid, &QComboBox::activated, this, [this](int index) {
        m_choices.avid(m_row.id, AvidPolicy(m_avid->itemData(index).toInt()));
    });
    connect(m_indexing, &QComboBox::activated, this, [this](int index) {
        m_choices.indexing(m_row.id, SpotlightPolicy(m_indexing->itemData(index).toInt()));
    });
    connect(m_forget, &QPushButton::clicked, this, [this] { m_choices.forget(m_row.id); });
}

// Turns the item's data back into a policy: -1 becomes an empty optional, meaning the default, and
// other values are cast to MountPolicy.
void DriveRowWidget::choosePolicy(int index)
{
    const int data = m_policy->itemData(index).toInt();
    m_choices.policy(m_row.id,
                     data == defaultItem ? std::nullopt : std::optional(MountPolicy(data)));
}

void DriveRowWidget::setSelected(bool selected)
{
    setTextColour(m_name, selected ? QPalette::HighlightedText : QPalette::WindowText);
    for (QWidget* label : m_secondary)
        setTextColour(label, selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
}

// Hides QWidget::show() by its name, but fills the row in and does not make the widget visible. It
// runs again at later changes, so it sets both sides of each state, such as clearing the lock's
// tool tip when the policy is free again.
void DriveRowWidget::show(const DriveRow& row, MountPolicy defaultPolicy, bool policyLocked,
                          bool fromStudio)
{
    m_row = row;
    setObjectName(QStringLiteral("driveRow:") + row.id);
    // Mounted drives in full colour; the others as an outline, dimmed when not connected.
    const QIcon icon = row.mounted
                           ? QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                              style()->standardIcon(QStyle::SP_DriveHDIcon))
                           : QIcon::fromTheme(QStringLiteral("drive-harddisk-symbolic"),
                                              style()->standardIcon(QStyle::SP_DriveHDIcon));
    m_icon->setPixmap(icon.pixmap(32, 32, row.present ? QIcon::Normal : QIcon::Disabled));
    m_name->setText(row.name);
    m_subtitle->setText(row.subtitle);
    m_forget->setEnabled(!row.present && !fromStudio);

    const QSignalBlocker policyBlocker(m_policy);
    const QSignalBlocker avidBlocker(m_avid);
    const QSignalBlocker indexingBlocker(m_indexing);
    m_policy->setItemText(0, DrivePolicyLabels::defaultItem(defaultPolicy));
    // A drive without a policy of its own looks up -1 and lands on index 0, the default item.
    m_policy->setCurrentIndex(m_policy->findData(row.policy ? int(*row.policy) : defaultItem));
    m_policy->setEnabled(!policyLocked);
    m_policy->setToolTip(policyLocked ? StudioRights::lockedToolTip() : QString());
    m_avid->setCurrentIndex(m_avid->findData(int(row.avid)));
    m_indexing->setCurrentIndex(m_indexing->findData(int(row.indexing)));
}

#include "moc_DriveRowWidget.cpp"
