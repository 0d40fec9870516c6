#include "ui/settings/SettingsWindow.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Berthline Settings"));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* text = new QLabel(
        QStringLiteral("Projects, drives and their plug-in policies, network shares, general "
                       "options and global shortcuts will be edited here. Until then they are "
                       "kept in the configuration file."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    resize(460, 160);
}

#include "moc_SettingsWindow.cpp"
