#pragma once

#include "config/Enums.h"

#include <QSet>
#include <QWidget>
#include <functional>

class ConfigStore;
class DriveActions;
class MediaSettings;
class QLabel;
class QListWidget;
class QPushButton;
class StateFeed;

// The Drives tab of the settings window: every drive Berthline has seen, with its plug-in, Avid
// media and indexing policies, for one drive or several selected ones; forgetting drives that are
// gone, and the keyring's passphrases of encrypted ones; and the way to set up a new disk. It
// redraws itself from the engine's state at every change and saves every edit at once.
class DrivesTab final : public QWidget
{
    Q_OBJECT
public:
    // `setUpNewDrive` opens the drive setup; without one the button says it is not there yet.
    // The edits are written to `store`; the media policies act on mounted drives through
    // `media` at once; `actions` shows the alerts.
    DrivesTab(const StateFeed& state, ConfigStore& store, MediaSettings& media,
              DriveActions& actions, std::function<void()> setUpNewDrive = {},
              QWidget* parent = nullptr);

    // Ids of the selected drives.
    QSet<QString> selection() const;

protected:
    // The keyring is read when the tab opens: its passphrases of drives not plugged in now.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeBottomBar();
    void refresh();
    void selectionChanged();
    void refreshBottomBar();
    void setUpNewDrive();
    void forget(const QStringList& ids);
    QStringList forgettable() const;
    // The selected drives whose passphrase is in the keyring.
    QSet<QString> withPassphrase() const;
    bool isPresent(const QString& id) const;
    void setPolicy(const QSet<QString>& ids, std::optional<MountPolicy> policy);
    void setAvid(const QSet<QString>& ids, AvidPolicy policy);
    void setIndexing(const QSet<QString>& ids, SpotlightPolicy policy);
    void applyNow(const QSet<QString>& ids);

    const StateFeed& m_state;
    ConfigStore& m_store;
    MediaSettings& m_media;
    DriveActions& m_actions;
    std::function<void()> m_setUpNewDrive;
    QListWidget* m_list;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_deselect = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_setForSelected = nullptr;
    QPushButton* m_forgetSelected = nullptr;
    QPushButton* m_forgetPassphrase = nullptr;
};
