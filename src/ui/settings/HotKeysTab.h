#pragma once

#include <QUuid>
#include <QWidget>

class ConfigStore;
class HotKeyRecorder;
class QFormLayout;
class QLabel;
class ShortcutRecording;

// Every global shortcut in one place: the four of the program, then one per project.
class HotKeysTab final : public QWidget
{
    Q_OBJECT
public:
    HotKeysTab(ConfigStore& store, ShortcutRecording& recording, QWidget* parent = nullptr);

    // The recorder of the row labelled `label` (first match), for tests.
    HotKeyRecorder* recorder(const QString& label) const;

private:
    void refresh();

    ConfigStore& m_store;
    ShortcutRecording& m_recording;
    QFormLayout* m_globals;
    QFormLayout* m_projects;
    QLabel* m_noProjects;
    QList<QUuid> m_projectRows;
};
