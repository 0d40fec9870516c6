#include "ui/settings/OpenTargetDialog.h"

#include <QDir>
#include <QStandardPaths>

OpenTargetDialog::OpenTargetDialog(QWidget* parent) : QFileDialog(parent)
{
    // The dialog has no room for a message of its own: its title carries it.
    setWindowTitle(
        QStringLiteral("Choose an app, folder, or file to open after this project mounts."));
    setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    setFileMode(QFileDialog::ExistingFile);
    // The desktop's own dialogs cannot take a file or a folder in one go.
    setOption(QFileDialog::DontUseNativeDialog);
    // Applications are their desktop entries: offer the folders that hold them.
    QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath())};
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (QDir(dir).exists())
            places.append(QUrl::fromLocalFile(dir));
    for (const QString& dir : {QStringLiteral("/media"), QStringLiteral("/mnt")})
        if (QDir(dir).exists())
            places.append(QUrl::fromLocalFile(dir));
    setSidebarUrls(places);
}

void OpenTargetDialog::accept()
{
    const QStringList selected = selectedFiles();
    const QString path = selected.isEmpty() ? directory().absolutePath() : selected.first();
    if (QFileInfo(path).isDir()) {
        // A folder is a valid choice too; the file dialog would only open it.
        m_chosen = path;
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    if (result() == QDialog::Accepted && !selected.isEmpty())
        m_chosen = selectedFiles().first();
}

std::optional<QString> OpenTargetDialog::choose(QWidget* parent)
{
    OpenTargetDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.m_chosen.isEmpty())
        return std::nullopt;
    return dialog.m_chosen;
}

#include "moc_OpenTargetDialog.cpp"
