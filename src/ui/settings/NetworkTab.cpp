/*
 * Shows the network shares as a list on the left and, on the right, either an editor for the
 * selected share or a placeholder. refresh() draws everything from a snapshot of the state feed,
 * and runs on a new selection, a configuration change or a drive change. Each list item carries
 * its share's id, which is how selection(), select() and refresh() tell rows apart. Adding and
 * removing write a whole new configuration to the store and then move the selection.
 */
#include "ui/settings/NetworkTab.h"

#include "commands/CommandDispatcher.h"
#include "config/ConfigStore.h"
#include "settings/ShareConnectionTest.h"
#include "settings/ShareEdits.h"
#include "settings/ShareTexts.h"
#include "settings/StudioRights.h"
#include "state/StateFeed.h"
#include "ui/settings/ShareEditorWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

QToolButton* barButton(const QString& name, const QString& icon, const QString& text,
                       QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(24, 20);
    button->setIcon(QIcon::fromTheme(icon));
    // A null icon means that the icon theme has no such name; the text keeps the button from being
    // blank.
    if (button->icon().isNull())
        button->setText(text);
    return button;
}

} // namespace

NetworkTab::NetworkTab(const StateFeed& state, ConfigStore& store, ShareManager& shares,
                       const CommandDispatcher& commands, QWidget* parent)
    : QWidget(parent), m_state(state), m_store(store), m_test(new ShareConnectionTest(shares, this))
{
    m_editor =
        new ShareEditorWidget(state, store, *m_test, commands.sender(CommandOrigin::window), this);
    m_detail = new QStackedWidget(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    // The placeholder has to be added first, because refresh() shows it as index 0.
    m_detail->addWidget(makePlaceholder());
    m_detail->addWidget(m_editor);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeList());
    layout->addWidget(divider);
    layout->addWidget(m_detail, 1);

    // Connected only now, as makeList() creates the list and the buttons that refresh() uses.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &NetworkTab::refresh);
    connect(&state, &StateFeed::configChanged, this, &NetworkTab::refresh);
    // Drives matter here because the icon of a row shows whether its share is mounted.
    connect(&state, &StateFeed::drivesChanged, this, &NetworkTab::refresh);
    refresh();
}

NetworkTab::~NetworkTab() = default;

QWidget* NetworkTab::makeList()
{
    auto* column = new QWidget(this);
    column->setFixedWidth(200);
    column->setBackgroundRole(QPalette::Base);
    column->setAutoFillBackground(true);
    m_list = new QListWidget(column);
    m_list->setObjectName(QStringLiteral("sharesList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_add = barButton(QStringLiteral("addShare"), QStringLiteral("list-add"), QStringLiteral("+"),
                      column);
    QToolButton* add = m_add;
    m_remove = barButton(QStringLiteral("removeShare"), QStringLiteral("list-remove"),
                         QStringLiteral("\u2212"), column);
    m_remove->setToolTip(QStringLiteral("Remove the selected share"));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(0);
    bar->addWidget(add);
    bar->addWidget(m_remove);
    bar->addStretch();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addLayout(bar);

    connect(add, &QToolButton::clicked, this, &NetworkTab::add);
    connect(m_remove, &QToolButton::clicked, this, &NetworkTab::remove);
    return column;
}

QWidget* NetworkTab::makePlaceholder()
{
    auto* page = new QWidget(this);
    auto* icon = new QLabel(page);
    // Scales the icon with the font: 13 pixels give 36, and 15 give 540 / 13 = 41, rounded down.
    // Multiplying first keeps the precision in integer arithmetic. QFontInfo reports pixels even
    // for a font set in points, where QFont::pixelSize() would return -1.
    const int size = QFontInfo(font()).pixelSize() * 36 / 13;
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("network-workgroup"),
                                     style()->standardIcon(QStyle::SP_DriveNetIcon))
                        .pixmap(size, size, QIcon::Disabled));
    icon->setAlignment(Qt::AlignCenter);
    m_placeholder = new QLabel(page);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    // Taking the colour from the palette keeps the muted text in step with the colour scheme.
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    m_placeholder->setPalette(palette);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(m_placeholder);
    layout->addStretch();
    return page;
}

// Gives the id and not the row number, since rows can move when the list is rebuilt.
std::optional<QUuid> NetworkTab::selection() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->data(Qt::UserRole).toUuid();
}

void NetworkTab::refresh()
{
    const EngineSnapshot state = m_state.snapshot();
    const QList<NetworkShare>& shares = state.config.shares;
    // Rows count as the same when number, order and ids all match. With 2 rows and 3 shares the
    // flag starts false and the loop never runs, so item(i) is not asked for a row that does not
    // exist.
    bool sameRows = m_list->count() == shares.size();
    for (int i = 0; sameRows && i < shares.size(); ++i)
        sameRows = m_list->item(i)->data(Qt::UserRole).toUuid() == shares[i].id;
    if (!sameRows) {
        // Read before clear(), which drops the selection along with the items.
        const std::optional<QUuid> selected = selection();
        // Clearing and selecting would emit itemSelectionChanged, and so enter refresh() again
        // while the list is half built.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const NetworkShare& share : shares) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, share.id);
            // If the selected share is gone, or nothing was selected, no id matches and the list
            // ends up without a selection.
            item->setSelected(share.id == selected);
        }
    }
    // Titles and icons are renewed even when the rows stay, because a rename or a mount leaves the
    // ids as they were. The loop can index the list by share, as both now have the same length and
    // order.
    for (int i = 0; i < shares.size(); ++i) {
        // A share whose drive is not in the snapshot is shown as not mounted.
        const std::optional<Drive> drive = state.drive(shares[i].driveID());
        const bool mounted = drive && drive->isMounted();
        QListWidgetItem* item = m_list->item(i);
        item->setText(StudioRights::rowTitle(ShareTexts::rowTitle(shares[i]),
                                             m_store.origin().isStudioShare(shares[i].id)));
        item->setIcon(QIcon::fromTheme(mounted ? QStringLiteral("folder-remote")
                                               : QStringLiteral("network-server"),
                                       style()->standardIcon(QStyle::SP_DriveNetIcon)));
    }

    // Asked for again, since the rebuild above may have lost the selection.
    const std::optional<QUuid> selected = selection();
    const StudioRights::Entry rights =
        selected ? StudioRights::share(m_store.origin(), *selected) : StudioRights::Entry();
    m_remove->setEnabled(selected.has_value() && rights.removable);
    // A note that comes with the rights replaces the usual tooltip.
    m_remove->setToolTip(rights.note.value_or(QStringLiteral("Remove the selected share")));
    const bool canAdd = StudioRights::canAdd(m_store.origin(), QStringLiteral("shares"));
    m_add->setEnabled(canAdd);
    m_add->setToolTip(canAdd ? QStringLiteral("Add a NAS share") : StudioRights::lockedToolTip());
    // Looked up in the same snapshot as the rows, so list and editor show the same state.
    const std::optional<NetworkShare> share =
        selected ? ShareEdits::find(state.config, *selected) : std::nullopt;
    if (share) {
        m_editor->show(*share);
        m_detail->setCurrentWidget(m_editor);
    } else {
        m_placeholder->setText(ShareTexts::placeholder(!shares.isEmpty()));
        m_detail->setCurrentIndex(0);
    }
}

// Selects the row with this id and deselects the others; without an id, or with one that is not
// listed, nothing stays selected. The closing refresh() covers the case where the selection does
// not change and the list therefore sends no signal.
void NetworkTab::select(const std::optional<QUuid>& id)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSelected(id && m_list->item(i)->data(Qt::UserRole).toUuid() == *id);
    refresh();
}

void NetworkTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks the first share only when none is selected, so that coming back to the tab keeps the
    // user's choice.
    if (!selection())
        select(ShareEdits::first(m_store.config()));
}

void NetworkTab::add()
{
    const ShareEdits::Addition addition = ShareEdits::added(m_store.config());
    // The store is written before select(), which can only find the new id among rows that
    // refresh() has already built.
    m_store.setConfig(addition.config);
    select(addition.id);
}

void NetworkTab::remove()
{
    const std::optional<QUuid> id = selection();
    if (!id)
        return;
    // An empty result leaves both the store and the selection as they are.
    if (const std::optional<AppConfig> config = ShareEdits::removed(m_store.config(), *id)) {
        m_store.setConfig(*config);
        // Reads the configuration again, so the choice is made among the shares that remain.
        select(ShareEdits::first(m_store.config()));
    }
}

#include "moc_NetworkTab.cpp"
