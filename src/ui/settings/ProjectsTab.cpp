/*
 * Shows the project list beside a two-page stack: a placeholder, or the editor of the selected
 * project. User actions end in select() or in a new configuration handed to the store. The store's
 * configChanged signal and select() both lead to refresh(), which redraws rows, buttons and page
 * from the configuration and m_selection. The list's current row only mirrors m_selection, so
 * refresh() silences the list while it sets that row.
 */
#include "ui/settings/ProjectsTab.h"

#include "config/ConfigStore.h"
#include "settings/ProjectEdits.h"
#include "settings/StudioRights.h"
#include "ui/settings/ProjectEditor.h"
#include "ui/settings/SettingsStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace
{
// Each row carries its project's id under this role, so a click is resolved by id and not by row
// number or title.
constexpr int idRole = Qt::UserRole;

// A borderless button with the theme's symbol, or the plain sign where the theme has none.
QToolButton* iconButton(const QString& name, const QString& themeIcon, const QString& sign,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    if (QIcon::hasThemeIcon(themeIcon))
        button->setIcon(QIcon::fromTheme(themeIcon));
    else
        button->setText(sign);
    return button;
}
} // namespace

// The child widgets are created in the initializer list, since the signal handlers and the closing
// refresh() use them. Several start with the tab as parent and are moved later: the remove button
// into the list column, the placeholder label into its page, the editor into the scroll area.
ProjectsTab::ProjectsTab(ConfigStore& store, DiskManager& disks, ShortcutRecording& recording,
                         QWidget* parent)
    : QWidget(parent), m_store(store), m_list(new QListWidget(this)),
      m_remove(iconButton(QStringLiteral("remove"), QStringLiteral("list-remove"),
                          QStringLiteral("−"), this)),
      m_pages(new QStackedWidget(this)), m_placeholder(new QLabel(this)),
      m_editor(new ProjectEditor(store, disks, recording, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The list column, on the list background colour, with its buttons under the list.
    auto* column = new QWidget(this);
    column->setFixedWidth(200);
    // The role alone paints nothing: a child widget fills its background only with
    // autoFillBackground on.
    column->setBackgroundRole(QPalette::Base);
    column->setAutoFillBackground(true);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 4);
    m_list->setFrameShape(QFrame::NoFrame);
    columnLayout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 0);
    m_add =
        iconButton(QStringLiteral("add"), QStringLiteral("list-add"), QStringLiteral("+"), column);
    QToolButton* add = m_add;
    m_remove->setParent(column);
    m_remove->setToolTip(QStringLiteral("Remove"));
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    columnLayout->addLayout(buttons);
    layout->addWidget(column);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // The placeholder: a large folder symbol over its text.
    auto* empty = new QWidget(m_pages);
    auto* emptyLayout = new QVBoxLayout(empty);
    auto* symbol = new QLabel(empty);
    symbol->setPixmap(
        SettingsStyle::icon(QStringLiteral("folder-new"), QStyle::SP_DirIcon).pixmap(36, 36));
    symbol->setAlignment(Qt::AlignCenter);
    m_placeholder->setParent(empty);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    SettingsStyle::makeSecondary(m_placeholder);
    emptyLayout->addStretch();
    emptyLayout->addWidget(symbol);
    emptyLayout->addWidget(m_placeholder);
    emptyLayout->addStretch();
    // The order of the two addWidget() calls on m_pages matters: the placeholder becomes page 0
    // and the editor page 1, the indexes refresh() switches between.
    m_pages->addWidget(empty);

    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_editor);
    m_pages->addWidget(scroll);
    // Stretch 1 gives the pages all the width left beside the fixed 200-pixel column and the
    // divider.
    layout->addWidget(m_pages, 1);

    connect(add, &QToolButton::clicked, this, &ProjectsTab::addProject);
    connect(m_remove, &QToolButton::clicked, this, &ProjectsTab::deleteSelected);
    // A null item means that no row is current any more. It is ignored, so losing the current row
    // does not by itself clear m_selection.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            select(item->data(idRole).toUuid());
    });
    connect(&m_store, &ConfigStore::configChanged, this, &ProjectsTab::refresh);
    // Nothing has been drawn yet and no change signal need come, so the first state is drawn by
    // hand, after the pages exist.
    refresh();
}

// m_selection is set first because refresh() reads it. The editor gets its project before
// refresh() can bring its page forward. With no id the editor keeps its former project, hidden
// behind the placeholder.
void ProjectsTab::select(const std::optional<QUuid>& id)
{
    m_selection = id;
    if (id)
        m_editor->setProject(*id);
    refresh();
}

void ProjectsTab::addProject()
{
    // The id is made here so that the same value can be selected afterwards. The configuration
    // must hold the project before select() runs, as refresh() shows the placeholder for an id it
    // cannot find.
    const QUuid id = QUuid::createUuid();
    m_store.setConfig(ProjectEdits::added(m_store.config(), id));
    select(id);
}

void ProjectsTab::deleteSelected()
{
    // The button is disabled without a selection, but this method is public and can be called
    // without one.
    if (!m_selection)
        return;
    // The removal also yields the selection to go on with. Until select() applies it, m_selection
    // still names the deleted project, and a refresh() in between finds no such project and shows
    // the placeholder.
    const ProjectEdits::Removal removal = ProjectEdits::removed(m_store.config(), m_selection);
    m_store.setConfig(removal.config);
    select(removal.selection);
}

void ProjectsTab::showEvent(QShowEvent* event)
{
    // Only an empty selection is filled with the first project, so a choice made earlier survives
    // hiding and showing the window.
    if (!m_selection && !m_store.config().projects.isEmpty())
        select(m_store.config().projects.first().id);
    QWidget::showEvent(event);
}

void ProjectsTab::refresh()
{
    const AppConfig& config = m_store.config();
    // Without the blocker, setCurrentItem() below would emit currentItemChanged, whose handler
    // calls select() and so refresh() again, in the middle of the rewrite.
    const QSignalBlocker blocker(m_list);
    // Rows are rewritten in place: the list keeps its scroll position while names are typed.
    while (m_list->count() > config.projects.size())
        delete m_list->takeItem(m_list->count() - 1);
    for (qsizetype i = 0; i < config.projects.size(); ++i) {
        const Project& project = config.projects.at(i);
        // Surplus rows are gone by now, so i is at most the row count. With 2 rows and 3 projects,
        // rows 0 and 1 are reused, and at i = 2 the count is 2 and one row is added.
        if (i == m_list->count())
            m_list->addItem(new QListWidgetItem);
        QListWidgetItem* item = m_list->item(int(i));
        item->setText(StudioRights::rowTitle(ProjectEdits::rowTitle(project),
                                             m_store.origin().isStudioProject(project.id)));
        item->setData(idRole, project.id);
        if (m_selection == project.id)
            m_list->setCurrentItem(item);
    }
    // A selection alone is not enough: its project may have left the configuration by another
    // route.
    const bool editing = m_selection && ProjectEdits::find(config, *m_selection);
    if (!editing)
        m_list->setCurrentItem(nullptr);
    // Without a selection a default entry stands in, so the lines below need no separate case for
    // it.
    const StudioRights::Entry rights =
        m_selection ? StudioRights::project(m_store.origin(), *m_selection) : StudioRights::Entry();
    m_remove->setEnabled(m_selection.has_value() && rights.removable);
    m_remove->setToolTip(rights.note.value_or(QStringLiteral("Remove")));
    const bool canAdd = StudioRights::canAdd(m_store.origin(), QStringLiteral("projects"));
    m_add->setEnabled(canAdd);
    m_add->setToolTip(canAdd ? QStringLiteral("Add") : StudioRights::lockedToolTip());
    // A locked project is shown as it is set; every control of it stays still.
    m_editor->setEnabled(rights.editable);
    m_editor->setToolTip(rights.editable ? QString() : StudioRights::lockedToolTip());
    m_placeholder->setText(ProjectEdits::placeholder(config));
    m_pages->setCurrentIndex(editing ? 1 : 0);
}

#include "moc_ProjectsTab.cpp"
