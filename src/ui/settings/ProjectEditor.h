#pragma once

#include "config/Project.h"

#include <QWidget>
#include <functional>
#include <optional>

class ConfigStore;
class DiskManager;
class HotKeyRecorder;
class MemberList;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ShortcutRecording;

// The editor of one project: name, shortcut, member drives and shares, what to open after
// mounting, and the Avid switch. Every edit is one change of the configuration, saved at once.
// The editor follows the configuration without disturbing the control being edited.
class ProjectEditor final : public QWidget
{
    Q_OBJECT
public:
    using Chooser = std::function<std::optional<QString>(QWidget* parent)>;

    ProjectEditor(ConfigStore& store, DiskManager& disks, ShortcutRecording& recording,
                  QWidget* parent = nullptr);

    void setProject(const QUuid& id);
    // The file chooser of "Choose…" (tests answer it).
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

private:
    void refresh();
    void edit(const std::function<void(Project&)>& change);

    ConfigStore& m_store;
    DiskManager& m_disks;
    QUuid m_project;
    Chooser m_chooser;
    QLineEdit* m_name;
    HotKeyRecorder* m_hotKey;
    QLabel* m_noDrives;
    MemberList* m_drives;
    QGroupBox* m_sharesBox;
    MemberList* m_shares;
    QLabel* m_openTarget;
    QPushButton* m_clearTarget;
    QCheckBox* m_avid;
};
