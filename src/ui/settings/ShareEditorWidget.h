#pragma once

#include "commands/DriveCommand.h"
#include "network/KernelMountChoice.h"

#include <QUuid>
#include <QWidget>

class ConfigStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ShareConnectionTest;
class StateFeed;
struct NetworkShare;

// The editor of one network share: name, address, user name and how it mounts (a kernel mount
// for editing, or GVfs), written into the configuration
// as they are typed; Mount or Unmount; Test Connection with its result. The password is not
// here: the mount asks for it and the desktop keyring keeps it.
class ShareEditorWidget final : public QWidget
{
    Q_OBJECT
public:
    // The edits are written to `store`; Mount and Unmount go out through `commands`.
    ShareEditorWidget(const StateFeed& state, ConfigStore& store, ShareConnectionTest& test,
                      DriveCommand::Send commands, QWidget* parent = nullptr);

    // Shows `share`; the fields are filled anew when it is another share than the one shown.
    void show(const NetworkShare& share);

private:
    void refreshButtons();
    void mountOrUnmount();

    const StateFeed& m_state;
    ConfigStore& m_store;
    DriveCommand::Send m_commands;
    ShareConnectionTest& m_test;
    QUuid m_id;
    KernelMountChoice::Tools m_tools;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLabel* m_addressProblem;
    QLineEdit* m_user;
    QComboBox* m_mountWay;
    QLabel* m_mountWayNote;
    QPushButton* m_mount;
    QPushButton* m_testButton;
    QProgressBar* m_spinner;
    QLabel* m_result;
    QLabel* m_mountedAt;
    QLabel* m_studioNote;
};
