#pragma once

#include <QWidget>

class QLabel;

// The control window: for now the state of the drives in one line and what the window is for.
// It is created on first show and kept for the life of the program; closing it hides it.
class ControlWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit ControlWindow(QWidget* parent = nullptr);

    // The line that sums up the drives (the tray's tool tip text).
    void setSummary(const QString& summary);

private:
    QLabel* m_summary;
};
