#pragma once

#include "settings/GeneralOptions.h"

#include <QWidget>
#include <functional>

class Engine;
class QTabWidget;
class ShortcutRecording;

// The settings window: the whole configuration in five tabs. Created once and kept for the life
// of the program; closing it hides it, so every tab keeps its selection and what it was editing.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    // What the tabs need beyond the engine: the desktop's login items, a way to show the
    // settings file in the file manager, and the drive setup sheet (opened on the window given).
    struct Services {
        GeneralOptions::LoginService login;
        std::function<void(const QString& path)> showFile;
        std::function<void(QWidget* window)> setUpNewDrive;
    };

    SettingsWindow(Engine& engine, ShortcutRecording& recording, Services services,
                   QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
};
