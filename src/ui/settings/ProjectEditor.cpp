/*
 * Edits one project, identified by m_project, directly in the configuration store. Controls do not
 * keep changes of their own: each passes a small function to edit(), which applies it to a copy of
 * the project and stores the result. Configuration and drive changes come back through refresh(),
 * which fills the controls from the store again. Because of this loop, refresh() must not set off
 * the handlers that write. The hotkey row is the exception: its recorder talks to the store itself
 * and only needs to be told the field.
 */
#include "ui/settings/ProjectEditor.h"

#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "settings/ProjectEdits.h"
#include "settings/ProjectMembers.h"
#include "settings/ShortcutField.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/MemberList.h"
#include "ui/settings/OpenTargetDialog.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
const QString membersCaption = QStringLiteral(
    "A drive can be in more than one project. Turning a project off keeps shared drives mounted "
    "if another active project still uses them.");
const QString openCaption =
    QStringLiteral("An app, a folder, or a project file to open once the drives are up — e.g. "
                   "the Avid project, or the Resolve app.");
const QString avidCaption = QStringLiteral(
    "When the project turns on, each drive's Avid MediaFiles folder is renamed back so Media "
    "Composer sees it. When it turns off, the folders are renamed to \"Avid MediaFiles OFF\" "
    "before unmounting, so the drives come back invisible to Avid next time. Overrides the "
    "per-drive Avid setting in the Drives tab.");

// The layout installs itself on the box, so callers reach it through box->layout().
QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    return box;
}
} // namespace

ProjectEditor::ProjectEditor(ConfigStore& store, DiskManager& disks, ShortcutRecording& recording,
                             QWidget* parent)
    : QWidget(parent), m_store(store), m_disks(disks), m_chooser(&OpenTargetDialog::choose),
      m_name(new QLineEdit(this)),
      m_hotKey(new HotKeyRecorder(store, recording, ShortcutField::project({}), this)),
      m_noDrives(SettingsStyle::secondary(
          QStringLiteral("Plug in a drive and it will show up here."), this)),
      m_drives(new MemberList(this)),
      m_sharesBox(section(QStringLiteral("Network shares in this project"), this)),
      m_shares(new MemberList(m_sharesBox)), m_openTarget(new QLabel(this)),
      m_clearTarget(new QPushButton(QStringLiteral("Clear"), this)),
      m_avid(new QCheckBox(QStringLiteral("Activate Avid media while this project is on"), this))
{
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    m_name->setObjectName(QStringLiteral("name"));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Hotkey"), m_hotKey);
    layout->addLayout(form);

    m_drives->setObjectName(QStringLiteral("drives"));
    m_shares->setObjectName(QStringLiteral("shares"));
    QGroupBox* drivesBox = section(QStringLiteral("Drives in this project"), this);
    drivesBox->layout()->addWidget(m_noDrives);
    drivesBox->layout()->addWidget(m_drives);
    layout->addWidget(drivesBox);
    m_sharesBox->layout()->addWidget(m_shares);
    layout->addWidget(m_sharesBox);
    layout->addWidget(SettingsStyle::caption(membersCaption, this));

    QGroupBox* afterBox = section(QStringLiteral("After mounting"), this);
    auto* targetRow = new QHBoxLayout;
    m_openTarget->setObjectName(QStringLiteral("openTarget"));
    // Keeps a file name that contains markup characters from being rendered as rich text.
    m_openTarget->setTextFormat(Qt::PlainText);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), afterBox);
    m_clearTarget->setParent(afterBox);
    targetRow->addWidget(m_openTarget, 1);
    targetRow->addWidget(choose);
    targetRow->addWidget(m_clearTarget);
    // The cast relies on section() having installed a QVBoxLayout; addLayout() is not part of
    // QLayout.
    static_cast<QVBoxLayout*>(afterBox->layout())->addLayout(targetRow);
    afterBox->layout()->addWidget(SettingsStyle::caption(openCaption, afterBox));
    layout->addWidget(afterBox);

    QGroupBox* avidBox = section(QStringLiteral("Avid"), this);
    m_avid->setParent(avidBox);
    avidBox->layout()->addWidget(m_avid);
    avidBox->layout()->addWidget(SettingsStyle::caption(avidCaption, avidBox));
    layout->addWidget(avidBox);
    layout->addStretch();

    // textEdited is emitted for typing but not for setText(), so refresh() can put a name back
    // without causing another edit.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](Project& p) { p.name = text; }); });
    // Drives and shares use the same handler, as both are members identified by a drive id.
    const auto member = [this](const QString& id, bool on) {
        edit([&](Project& p) { ProjectEdits::setMember(p, id, on); });
    };
    connect(m_drives, &MemberList::toggled, this, member);
    connect(m_shares, &MemberList::toggled, this, member);
    // The chooser is called through m_chooser, which starts out as the real dialog. An empty
    // result means it was cancelled and leaves the current target untouched.
    connect(choose, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> path = m_chooser(window()))
            edit([&](Project& p) { p.openAfterMount = *path; });
    });
    connect(m_clearTarget, &QPushButton::clicked, this,
            [this] { edit([](Project& p) { p.openAfterMount.reset(); }); });
    // Unlike textEdited, toggled is also emitted for changes made by code, which is why refresh()
    // blocks it.
    connect(m_avid, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](Project& p) { p.avidWhileOn = on; }); });
    connect(&m_store, &ConfigStore::configChanged, this, &ProjectEditor::refresh);
    connect(&m_disks, &DiskManager::drivesChanged, this, &ProjectEditor::refresh);
}

void ProjectEditor::setProject(const QUuid& id)
{
    m_project = id;
    // The recorder first ends a recording that still belongs to the previous project. It updates
    // only itself, so the other controls need the refresh() below.
    m_hotKey->setField(ShortcutField::project(id));
    refresh();
}

void ProjectEditor::edit(const std::function<void(Project&)>& change)
{
    const AppConfig& config = m_store.config();
    // Starting from the store's current state keeps changes made elsewhere, such as a new hotkey.
    // If the project no longer exists, the edit is dropped and nothing is saved.
    std::optional<Project> project = ProjectEdits::find(config, m_project);
    if (!project)
        return;
    change(*project);
    m_store.setConfig(ProjectEdits::replaced(config, *project));
}

void ProjectEditor::refresh()
{
    const AppConfig& config = m_store.config();
    // An unknown id falls back to a default Project, so the previous project's values do not
    // linger in the controls.
    const Project project = ProjectEdits::find(config, m_project).value_or(Project{});
    // Only a name that differs is put back: the text being typed, with its cursor, stays.
    if (m_name->text() != project.name)
        m_name->setText(project.name);

    const QList<Drive>& drives = m_disks.drives();
    // This goes by the known drives, not the connected ones: with two known drives, both
    // unplugged, the hint stays hidden.
    m_noDrives->setVisible(config.knownDrives.isEmpty());
    m_drives->setRows(ProjectMembers::driveRows(config, project, drives));
    m_sharesBox->setVisible(!config.shares.isEmpty());
    m_shares->setRows(ProjectMembers::shareRows(config, project, drives));

    m_openTarget->setText(ProjectMembers::openTargetTitle(project.openAfterMount));
    // Restores the normal colours first. Otherwise a label once dimmed for a missing target would
    // stay dimmed after a target is chosen.
    m_openTarget->setPalette(palette());
    if (!project.openAfterMount)
        SettingsStyle::makeSecondary(m_openTarget);
    m_openTarget->setToolTip(project.openAfterMount.value_or(QString()));
    m_clearTarget->setEnabled(project.openAfterMount.has_value());

    // setChecked() would otherwise emit toggled when another project is shown, and the handler
    // would call edit() and save in the middle of a refresh.
    const QSignalBlocker blocker(m_avid);
    m_avid->setChecked(project.avidWhileOn);
}

#include "moc_ProjectEditor.cpp"
