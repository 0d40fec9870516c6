#pragma once

#include <QUuid>
#include <QWidget>

class ConfigStore;
class HotKeyManager;
class HotKeyRecorder;
class QFormLayout;
class QLabel;
class ShortcutRecording;

// Every global shortcut in one place: the four of the program, then one per project. Over them
// a line when the desktop offers no global shortcuts, and beside each one whether another
// program holds its combination, as `hotKeys` (may be null: nothing to tell) reports them.
class HotKeysTab final : public QWidget
{
    Q_OBJECT
public:
    HotKeysTab(ConfigStore& store, ShortcutRecording& recording, const HotKeyManager* hotKeys,
               QWidget* parent = nullptr);

    // The recorder of the row labelled `label` (first match), for tests.
    HotKeyRecorder* recorder(const QString& label) const;
    // The note beside it, for tests.
    QLabel* note(const QString& label) const;

private:
    void refresh();
    // The field of a row: the recorder and its note.
    QWidget* row(HotKeyRecorder* recorder, QWidget* parent);
    QWidget* field(const QString& label) const;

    ConfigStore& m_store;
    ShortcutRecording& m_recording;
    const HotKeyManager* m_hotKeys;
    QLabel* m_unavailable;
    QFormLayout* m_globals;
    QFormLayout* m_projects;
    QLabel* m_noProjects;
    QList<QUuid> m_projectRows;
};
