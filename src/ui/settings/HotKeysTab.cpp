/*
 * Shows the shortcuts in two forms, one row each with a recorder and a note. The global rows are
 * built once in the constructor, while refresh() rebuilds the project rows when the list of
 * project ids changes. refresh() also fills in the notes, the project labels and the availability
 * line, and runs again on the store's configChanged and the manager's statusChanged. The recorders
 * write to the store themselves, so an edit comes back here as a configuration change.
 */
#include "ui/settings/HotKeysTab.h"

#include "config/ConfigStore.h"
#include "hotkeys/HotKeyManager.h"
#include "settings/HotKeyNotes.h"
#include "settings/ShortcutField.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/SettingsStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

HotKeysTab::HotKeysTab(ConfigStore& store, ShortcutRecording& recording,
                       const HotKeyManager* hotKeys, QWidget* parent)
    : QWidget(parent), m_store(store), m_recording(recording), m_hotKeys(hotKeys),
      m_unavailable(new QLabel(this)), m_globals(new QFormLayout), m_projects(new QFormLayout),
      m_noProjects(
          SettingsStyle::secondary(QStringLiteral("Create a project to give it a shortcut."), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    scroll->setWidget(content);

    // Recording stays open without global shortcuts: the file is read on other desktops too.
    m_unavailable->setObjectName(QStringLiteral("hotKeysUnavailable"));
    m_unavailable->setWordWrap(true);
    m_unavailable->setParent(content);
    layout->addWidget(m_unavailable);

    auto* globals = new QGroupBox(QStringLiteral("Global shortcuts"), content);
    globals->setLayout(m_globals);
    // Rows follow the order of ShortcutField::globals(); refresh() relies on it to pair row
    // numbers with fields.
    for (const ShortcutField& field : ShortcutField::globals())
        m_globals->addRow(field.label(m_store.config()),
                          row(new HotKeyRecorder(m_store, m_recording, field), globals));
    layout->addWidget(globals);

    auto* projects = new QGroupBox(QStringLiteral("Projects"), content);
    auto* projectsLayout = new QVBoxLayout(projects);
    m_noProjects->setParent(projects);
    projectsLayout->addWidget(m_noProjects);
    projectsLayout->addLayout(m_projects);
    layout->addWidget(projects);

    layout->addWidget(SettingsStyle::caption(
        QStringLiteral("Click Record, then press a key combination with at least one of Ctrl, "
                       "Alt or Super (or an F-key). Esc cancels. A project hotkey toggles "
                       "that project on/off."),
        content));
    layout->addStretch();

    connect(&m_store, &ConfigStore::configChanged, this, &HotKeysTab::refresh);
    // Without a manager the tab still works and follows the configuration alone.
    if (m_hotKeys)
        connect(m_hotKeys, &HotKeyManager::statusChanged, this, &HotKeysTab::refresh);
    refresh();
}

// Puts recorder and note into one widget, because a form row has a single field. refresh() and
// note() find the note again by its object name, so the name must stay the same in all three
// places. The stretch gives the note the spare width.
QWidget* HotKeysTab::row(HotKeyRecorder* recorder, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(recorder);
    auto* note = SettingsStyle::secondary(QString(), row);
    note->setObjectName(QStringLiteral("hotKeyNote"));
    layout->addWidget(note, 1);
    return row;
}

void HotKeysTab::refresh()
{
    const AppConfig& config = m_store.config();
    QList<QUuid> ids;
    for (const Project& project : config.projects)
        ids.append(project.id);
    // The rows are rebuilt only when ids are added, removed or reordered: A, B turning into B, A
    // counts, a new name or shortcut does not. This matters because a recorder stores its shortcut
    // from inside its own handler, and removeRow() deletes the widgets of the row; rebuilding on
    // every change would destroy the recorder while its code still runs.
    if (ids != m_projectRows) {
        // A recorder that goes stops recording on its way out.
        while (m_projects->rowCount() > 0)
            m_projects->removeRow(0);
        // The labels start empty; the loop further down sets their text.
        for (const QUuid& id : ids)
            m_projects->addRow(
                new QLabel(this),
                row(new HotKeyRecorder(m_store, m_recording, ShortcutField::project(id)), this));
        // Must be set before the notes and labels below, which look up the project of a row by its
        // index here.
        m_projectRows = ids;
    }
    // An empty list stands in for a missing manager, so the notes are still written.
    const QList<HotKeyCombo> taken = m_hotKeys ? m_hotKeys->taken() : QList<HotKeyCombo>{};
    const auto showNote = [&](QFormLayout* form, int row, const ShortcutField& field) {
        auto* note = form->itemAt(row, QFormLayout::FieldRole)
                         ->widget()
                         ->findChild<QLabel*>(QStringLiteral("hotKeyNote"));
        note->setText(HotKeyNotes::note(field.get(config), taken));
    };
    const QList<ShortcutField> globals = ShortcutField::globals();
    // Row n belongs to globals.at(n), as the constructor added them in this order.
    for (int row = 0; row < m_globals->rowCount(); ++row)
        showNote(m_globals, row, globals.at(row));
    for (int row = 0; row < m_projects->rowCount(); ++row)
        showNote(m_projects, row, ShortcutField::project(m_projectRows.at(row)));
    m_unavailable->setText(
        HotKeyNotes::availability(m_hotKeys ? m_hotKeys->unavailable() : QString()));
    m_unavailable->setVisible(!m_unavailable->text().isEmpty());
    // Labels are written on each refresh, since renaming a project keeps its row.
    for (int row = 0; row < m_projects->rowCount(); ++row) {
        auto* label =
            qobject_cast<QLabel*>(m_projects->itemAt(row, QFormLayout::LabelRole)->widget());
        label->setText(ShortcutField::project(m_projectRows.at(row)).label(config));
    }
    // The recorders of both sections line up under each other.
    const int labelWidth = fontMetrics().horizontalAdvance(
        ShortcutField(ShortcutField::Kind::showWindow).label(config));
    // The two forms size their label columns separately, so both get the same minimum. It is only
    // a minimum: with a width of 120 pixels a label of 40 is widened to 120, while one of 200
    // keeps its 200 and pushes the recorders of its own form further right.
    for (QFormLayout* form : {m_globals, m_projects})
        for (int row = 0; row < form->rowCount(); ++row)
            form->itemAt(row, QFormLayout::LabelRole)->widget()->setMinimumWidth(labelWidth);
    m_noProjects->setVisible(config.projects.isEmpty());
}

// Compares the visible label text, global rows first. When a project is named like a global
// shortcut, or two projects share a name, the upper row is returned; without a match the result is
// null.
QWidget* HotKeysTab::field(const QString& label) const
{
    for (QFormLayout* form : {m_globals, m_projects})
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* name = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            if (name && name->text() == label)
                return form->itemAt(row, QFormLayout::FieldRole)->widget();
        }
    return nullptr;
}

HotKeyRecorder* HotKeysTab::recorder(const QString& label) const
{
    QWidget* row = field(label);
    // An unknown label gives null here and in note(), so callers have to check.
    return row ? row->findChild<HotKeyRecorder*>() : nullptr;
}

QLabel* HotKeysTab::note(const QString& label) const
{
    QWidget* row = field(label);
    return row ? row->findChild<QLabel*>(QStringLiteral("hotKeyNote")) : nullptr;
}

#include "moc_HotKeysTab.cpp"
