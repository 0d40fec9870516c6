#pragma once

#include <QUuid>
#include <QWidget>

class Engine;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ShareConnectionTest;
struct NetworkShare;

// The editor of one network share: name, address and user name, written into the configuration
// as they are typed; Mount or Unmount; Test Connection with its result. The password is not
// here: the mount asks for it and the desktop keyring keeps it.
class ShareEditorWidget final : public QWidget
{
    Q_OBJECT
public:
    ShareEditorWidget(Engine& engine, ShareConnectionTest& test, QWidget* parent = nullptr);

    // Shows `share`; the fields are filled anew when it is another share than the one shown.
    void show(const NetworkShare& share);
    QUuid shareID() const { return m_id; }

private:
    void refreshButtons();
    void mountOrUnmount();

    Engine& m_engine;
    ShareConnectionTest& m_test;
    QUuid m_id;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLabel* m_addressProblem;
    QLineEdit* m_user;
    QPushButton* m_mount;
    QPushButton* m_testButton;
    QProgressBar* m_spinner;
    QLabel* m_result;
    QLabel* m_mountedAt;
};
