#pragma once

#include <QUuid>
#include <QWidget>
#include <optional>

class CommandDispatcher;
class ConfigStore;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class ShareConnectionTest;
class ShareEditorWidget;
class ShareManager;
class StateFeed;

// The Network tab of the settings window: the configured NAS shares on the left, with + and −,
// and the editor of the selected one on the right. It redraws itself from the engine's state at
// every change and saves every edit at once.
class NetworkTab final : public QWidget
{
    Q_OBJECT
public:
    // The edits are written to `store`; `shares` tests connections; Mount and Unmount go out
    // through `commands`.
    NetworkTab(const StateFeed& state, ConfigStore& store, ShareManager& shares,
               const CommandDispatcher& commands, QWidget* parent = nullptr);
    ~NetworkTab() override;

    // The selected share's id, if any.
    std::optional<QUuid> selection() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeList();
    QWidget* makePlaceholder();
    void refresh();
    void select(const std::optional<QUuid>& id);
    void add();
    void remove();

    const StateFeed& m_state;
    ConfigStore& m_store;
    ShareConnectionTest* m_test;
    QListWidget* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QStackedWidget* m_detail = nullptr;
    QLabel* m_placeholder = nullptr;
    ShareEditorWidget* m_editor = nullptr;
};
