/*
 * Lists the drives with one DriveRowWidget each and lets the user edit them singly or together.
 * Edits from rows, menu and buttons run through setPolicy, setAvid, setIndexing and forget, which
 * build a new configuration with DriveEdits and hand it to the store. The tab does not patch its
 * rows after an edit: refresh redraws them from the snapshot when the state feed signals a change.
 * Each list item holds its drive's id under Qt::UserRole, and the selection is read from there.
 */
#include "ui/settings/DrivesTab.h"

#include "actions/DriveActions.h"
#include "config/ConfigStore.h"
#include "media/MediaSettings.h"
#include "settings/DriveEdits.h"
#include "settings/DrivePolicyLabels.h"
#include "settings/DriveRows.h"
#include "settings/DriveSelection.h"
#include "state/StateFeed.h"
#include "ui/settings/DriveRowWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// The order matters: m_list exists before makeBottomBar connects to it, and the bar's buttons
// exist before refresh, which ends by setting their state. The state, store, media and actions are
// held by reference and have to outlive the tab.
DrivesTab::DrivesTab(const StateFeed& state, ConfigStore& store, MediaSettings& media,
                     DriveActions& actions, std::function<void()> setUpNewDrive, QWidget* parent)
    : QWidget(parent), m_state(state), m_store(store), m_media(media), m_actions(actions),
      m_setUpNewDrive(std::move(setUpNewDrive)), m_list(new QListWidget(this))
{
    auto* intro = secondary(QStringLiteral("Every drive Berthline has seen. Set what happens when "
                                           "each one is plugged in. Select several (Ctrl-click or "
                                           "Shift-click) to change them together."),
                            this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("drivesList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(intro);
    layout->addWidget(m_list, 1);
    layout->addWidget(makeBottomBar());

    connect(m_list, &QListWidget::itemSelectionChanged, this, &DrivesTab::selectionChanged);
    connect(&state, &StateFeed::configChanged, this, &DrivesTab::refresh);
    connect(&state, &StateFeed::drivesChanged, this, &DrivesTab::refresh);
    connect(&state, &StateFeed::avidStatesChanged, this, &DrivesTab::refresh);
    refresh();
}

QWidget* DrivesTab::makeBottomBar()
{
    auto* bar = new QWidget(this);
    auto* setUp =
        button(QStringLiteral("Set Up New Drive\u2026"), QStringLiteral("setUpNewDrive"), bar);
    setUp->setToolTip(QStringLiteral("Erase an external disk and build volumes from a template."));
    m_selectAll = button(QStringLiteral("Select All"), QStringLiteral("selectAll"), bar);
    m_deselect = button(QStringLiteral("Deselect"), QStringLiteral("deselect"), bar);
    m_count = secondary({}, bar);
    m_count->setObjectName(QStringLiteral("selectionCount"));

    m_setForSelected =
        button(QStringLiteral("Set for selected\u2026"), QStringLiteral("setForSelected"), bar);
    auto* menu = new QMenu(m_setForSelected);
    m_setForSelected->setMenu(menu);
    // The menu's items are made when it opens: the default item names the default policy now.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        menu->addSection(QStringLiteral("Plug-in"));
        // selection() is called when an entry is chosen, not when the menu is built. The empty
        // optional takes the drives' own policy away, so that they follow the default.
        menu->addAction(DrivePolicyLabels::defaultItem(m_store.config().defaultPolicy), this,
                        [this] { setPolicy(selection(), {}); });
        for (MountPolicy policy : DrivePolicyLabels::mountPolicies)
            menu->addAction(DrivePolicyLabels::label(policy), this,
                            [this, policy] { setPolicy(selection(), policy); });
        menu->addSection(QStringLiteral("Avid media"));
        for (AvidPolicy policy : DrivePolicyLabels::avidPolicies)
            menu->addAction(DrivePolicyLabels::label(policy), this,
                            [this, policy] { setAvid(selection(), policy); });
        menu->addSection(QStringLiteral("Indexing"));
        for (SpotlightPolicy policy : DrivePolicyLabels::indexingPolicies)
            menu->addAction(DrivePolicyLabels::label(policy), this,
                            [this, policy] { setIndexing(selection(), policy); });
    });

    m_forgetSelected =
        button(QStringLiteral("Forget Selected"), QStringLiteral("forgetSelected"), bar);
    m_forgetSelected->setToolTip(QStringLiteral("Only drives that aren't connected can be "
                                                "forgotten."));

    m_forgetPassphrase =
        button(QStringLiteral("Forget Passphrase"), QStringLiteral("forgetPassphrase"), bar);
    m_forgetPassphrase->setToolTip(QStringLiteral("Remove the selected drives' passphrases from "
                                                  "the keyring: they are asked for at the next "
                                                  "unlock."));

    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(setUp);
    layout->addWidget(m_selectAll);
    layout->addWidget(m_deselect);
    layout->addStretch();
    layout->addWidget(m_count);
    layout->addWidget(m_setForSelected);
    layout->addWidget(m_forgetPassphrase);
    layout->addWidget(m_forgetSelected);

    connect(setUp, &QPushButton::clicked, this, &DrivesTab::setUpNewDrive);
    connect(m_selectAll, &QPushButton::clicked, m_list, &QListWidget::selectAll);
    connect(m_deselect, &QPushButton::clicked, m_list, &QListWidget::clearSelection);
    connect(m_forgetSelected, &QPushButton::clicked, this, [this] { forget(forgettable()); });
    // withPassphrase returns a set of its own, so the loop is not disturbed if forgetting changes
    // the state meanwhile.
    connect(m_forgetPassphrase, &QPushButton::clicked, this, [this] {
        for (const QString& id : withPassphrase())
            m_actions.forgetPassphrase(id);
    });
    return bar;
}

QSet<QString> DrivesTab::selection() const
{
    QSet<QString> ids;
    for (const QListWidgetItem* item : m_list->selectedItems())
        ids.insert(item->data(Qt::UserRole).toString());
    return ids;
}

QStringList DrivesTab::forgettable() const
{
    // A drive the studio's files name comes back at once: it is kept like a connected one.
    return DriveSelection::forgettable(
        m_store.config().knownDrives, selection(), [this](const QString& id) {
            return isPresent(id) || m_store.origin().studioDrives.contains(id);
        });
}

void DrivesTab::showEvent(QShowEvent* event)
{
    // Asked for at each show event, so coming back to the tab reads the keyring again.
    m_actions.readPassphrases();
    QWidget::showEvent(event);
}

QSet<QString> DrivesTab::withPassphrase() const
{
    // The intersection of both sets: with A and B selected and B and C remembered, only B is left.
    return selection() & m_state.snapshot().rememberedPassphrases;
}

bool DrivesTab::isPresent(const QString& id) const
{
    return m_state.snapshot().drive(id).has_value();
}

// Only saves. The policy speaks about the next time a drive is plugged in, so mounted drives are
// left alone, unlike in setAvid and setIndexing.
void DrivesTab::setPolicy(const QSet<QString>& ids, std::optional<MountPolicy> policy)
{
    m_store.setConfig(DriveEdits::withPolicy(m_store.config(), ids, policy));
}

// Saves first and applies second: applyNow hands on only the drives, not the policy, so the new
// value has to be in the configuration by then.
void DrivesTab::setAvid(const QSet<QString>& ids, AvidPolicy policy)
{
    m_store.setConfig(DriveEdits::withAvid(m_store.config(), ids, policy));
    applyNow(ids);
}

void DrivesTab::setIndexing(const QSet<QString>& ids, SpotlightPolicy policy)
{
    m_store.setConfig(DriveEdits::withIndexing(m_store.config(), ids, policy));
    applyNow(ids);
}

void DrivesTab::applyNow(const QSet<QString>& ids)
{
    // Ids of drives that are not mounted drop out here; for them the change is only saved.
    for (const Drive& drive : DriveEdits::mountedAmong(m_state.snapshot().drives, ids))
        m_media.applyOnMount(drive);
}

// Runs at each signalled change of the configuration, the drives or the Avid states. It reads the
// selection before the list may be cleared, rebuilds the items if the ids differ, fills all rows,
// and ends with the selection's colours and the bottom bar.
void DrivesTab::refresh()
{
    const QList<DriveRow> rows = DriveRows::rows(m_state.snapshot());
    const MountPolicy defaultPolicy = m_store.config().defaultPolicy;
    const QSet<QString> selected = selection();

    // The list is rebuilt only when drives come or go or change places; otherwise each row
    // redraws in place, so a picker the user is working with stays where it is.
    bool sameRows = m_list->count() == rows.size();
    // Compares ids place by place and stops at the first difference. With A, B, C listed and A, C,
    // B wanted the counts agree, but index 1 differs, so the list is rebuilt.
    for (int i = 0; sameRows && i < rows.size(); ++i)
        sameRows = m_list->item(i)->data(Qt::UserRole).toString() == rows[i].id;
    if (!sameRows) {
        // Clearing and reselecting would call selectionChanged in the middle of the rebuild. The
        // call at the end of refresh makes up for the blocked signals.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        const DriveRowWidget::Choices choices{
            [this](const QString& id, std::optional<MountPolicy> policy) {
                // A plug-in choice may reach further than its own row: policyTargets decides from
                // the row's id and the selection. The other two pickers and Forget act on their
                // own row alone.
                setPolicy(DriveSelection::policyTargets(id, selection()), policy);
            },
            [this](const QString& id, AvidPolicy policy) { setAvid({id}, policy); },
            [this](const QString& id, SpotlightPolicy policy) { setIndexing({id}, policy); },
            [this](const QString& id) { forget({id}); }};
        for (const DriveRow& row : rows) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, row.id);
            // The list takes ownership of the row widget and deletes it with its item, so the
            // clear above needs no further cleaning up.
            m_list->setItemWidget(item, new DriveRowWidget(choices));
            // Restores the selection by id; a selected drive that is gone simply drops out.
            item->setSelected(selected.contains(row.id));
        }
    }
    for (int i = 0; i < rows.size(); ++i) {
        // The cast relies on the loop above being the only place that adds items, each with a
        // DriveRowWidget.
        auto* widget = static_cast<DriveRowWidget*>(m_list->itemWidget(m_list->item(i)));
        widget->show(rows[i], defaultPolicy, m_store.origin().isDrivePolicyLocked(rows[i].id),
                     m_store.origin().studioDrives.contains(rows[i].id));
        // An item does not take its height from the widget set on it, so the hint is passed on
        // after show has filled the row.
        m_list->item(i)->setSizeHint(widget->sizeHint());
    }
    selectionChanged();
}

void DrivesTab::selectionChanged()
{
    // The list paints the highlight behind the row, but the texts belong to the widget and have to
    // be told.
    for (int i = 0; i < m_list->count(); ++i)
        static_cast<DriveRowWidget*>(m_list->itemWidget(m_list->item(i)))
            ->setSelected(m_list->item(i)->isSelected());
    refreshBottomBar();
}

void DrivesTab::refreshBottomBar()
{
    const qsizetype selected = selection().size();
    m_selectAll->setEnabled(
        DriveSelection::canSelectAll(selected, m_store.config().knownDrives.size()));
    m_deselect->setEnabled(selected > 0);
    m_count->setText(DriveSelection::countText(selected));
    m_setForSelected->setEnabled(selected > 0);
    m_forgetSelected->setEnabled(!forgettable().isEmpty());
    // Only where it means something: most drives are not encrypted.
    m_forgetPassphrase->setVisible(!m_state.snapshot().rememberedPassphrases.isEmpty());
    // Visibility asks about all remembered passphrases, this about the selected drives. With only
    // C remembered and A selected the button is seen but greyed out.
    m_forgetPassphrase->setEnabled(!withPassphrase().isEmpty());
}

void DrivesTab::forget(const QStringList& ids)
{
    // Only drives that are not connected at this moment, whatever the buttons showed.
    const QStringList gone = DriveSelection::forgettable(
        m_store.config().knownDrives, QSet<QString>(ids.cbegin(), ids.cend()),
        [this](const QString& id) { return isPresent(id); });
    // If none of the drives asked for can go, the configuration is not written at all.
    if (!gone.isEmpty())
        m_store.setConfig(DriveEdits::forgotten(m_store.config(), gone));
}

void DrivesTab::setUpNewDrive()
{
    if (m_setUpNewDrive) {
        m_setUpNewDrive();
        return;
    }
    m_actions.alert(QStringLiteral("Drive setup is coming"),
                    QStringLiteral("Erasing a disk and building its volumes from a template "
                                   "will be offered here in a coming version of "
                                   "Berthline."));
}

#include "moc_DrivesTab.cpp"
