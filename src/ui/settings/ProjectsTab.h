#pragma once

#include <QUuid>
#include <QWidget>
#include <optional>

class ConfigStore;
class DiskManager;
class ProjectEditor;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class ShortcutRecording;

// The projects tab: the list of projects with add and remove on the left, the editor of the
// selected one (or a placeholder) on the right. The selection is the tab's own and outlives
// hiding the window; it is not saved.
class ProjectsTab final : public QWidget
{
    Q_OBJECT
public:
    ProjectsTab(ConfigStore& store, DiskManager& disks, ShortcutRecording& recording,
                QWidget* parent = nullptr);

    std::optional<QUuid> selection() const { return m_selection; }
    void select(const std::optional<QUuid>& id);
    void addProject();
    void deleteSelected();
    ProjectEditor* editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ConfigStore& m_store;
    std::optional<QUuid> m_selection;
    QListWidget* m_list;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove;
    QStackedWidget* m_pages;
    QLabel* m_placeholder;
    ProjectEditor* m_editor;
};
