#pragma once

#include <QSet>
#include <QWidget>
#include <functional>

class Engine;
class QLabel;
class QListWidget;
class QPushButton;

// The Drives tab of the settings window: every drive Berthline has seen, with its plug-in, Avid
// media and indexing policies, for one drive or several selected ones; forgetting drives that are
// gone; and the way to set up a new disk. It redraws itself from the engine at every change and
// saves every edit at once.
class DrivesTab final : public QWidget
{
    Q_OBJECT
public:
    // `setUpNewDrive` opens the drive setup; without one the button says it is not there yet.
    explicit DrivesTab(Engine& engine, std::function<void()> setUpNewDrive = {},
                       QWidget* parent = nullptr);

    // Ids of the selected drives.
    QSet<QString> selection() const;

private:
    QWidget* makeBottomBar();
    void refresh();
    void selectionChanged();
    void refreshBottomBar();
    void setUpNewDrive();
    void forget(const QStringList& ids);
    QStringList forgettable() const;

    Engine& m_engine;
    std::function<void()> m_setUpNewDrive;
    QListWidget* m_list;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_deselect = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_setForSelected = nullptr;
    QPushButton* m_forgetSelected = nullptr;
};
