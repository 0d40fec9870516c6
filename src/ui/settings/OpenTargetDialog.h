#pragma once

#include <QFileDialog>
#include <optional>

// The chooser of what a project opens after mounting: an application (a desktop entry), a folder
// or a file. Double-clicking a folder opens it; "Choose" takes the selected item, folder or not.
class OpenTargetDialog final : public QFileDialog
{
    Q_OBJECT
public:
    explicit OpenTargetDialog(QWidget* parent = nullptr);

    // Runs the dialog; the chosen path, or none when cancelled.
    static std::optional<QString> choose(QWidget* parent);

    void accept() override;

private:
    QString m_chosen;
};
