#pragma once

#include "settings/GeneralOptions.h"

#include <QWidget>

class ConfigStore;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The application-wide options: login item, the tray menu's layout, the default plug-in policy,
// free space in the menu, and where the settings file is. Each control saves at once.
class GeneralTab final : public QWidget
{
    Q_OBJECT
public:
    GeneralTab(ConfigStore& store, GeneralOptions::LoginService login,
               std::function<void(const QString& path)> showFile, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void setLogin(bool enabled);
    void setVolumesFolder(const QString& typed);

    ConfigStore& m_store;
    GeneralOptions::LoginService m_login;
    QCheckBox* m_launchAtLogin;
    QLabel* m_loginError;
    QButtonGroup* m_layout;
    QButtonGroup* m_policy;
    QButtonGroup* m_sleep;
    QCheckBox* m_freeSpace;
    QCheckBox* m_lowSpace;
    QCheckBox* m_volumesOn;
    QLineEdit* m_volumesFolder;
    QPushButton* m_chooseVolumes;
    QLabel* m_volumesError;
};
