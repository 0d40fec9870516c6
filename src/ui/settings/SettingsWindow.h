#pragma once

#include "settings/GeneralOptions.h"

#include <QWidget>
#include <functional>

class CommandDispatcher;
class ConfigStore;
class DiskManager;
class DriveActions;
class HotKeyManager;
class MediaSettings;
class QTabWidget;
class ShareManager;
class StateFeed;
class ShortcutRecording;

// The settings window: the whole configuration in five tabs. Created once and kept for the life
// of the program; closing it hides it, so every tab keeps its selection and what it was editing.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    // What the tabs read, write and run.
    struct Sources {
        const StateFeed& state;
        ConfigStore& store;
        DiskManager& disks;
        MediaSettings& media;
        ShareManager& shares;
        const CommandDispatcher& commands;
        DriveActions& actions;
    };

    // What the tabs need of the desktop: its login items, a way to show the
    // settings file in the file manager, the drive setup sheet (opened on the window given), and
    // what became of the global shortcuts (whether the desktop offers them, which combinations
    // other programs hold; none: nothing to tell).
    struct Services {
        GeneralOptions::LoginService login;
        std::function<void(const QString& path)> showFile;
        std::function<void(QWidget* window)> setUpNewDrive;
        const HotKeyManager* hotKeys = nullptr;
    };

    SettingsWindow(const Sources& sources, ShortcutRecording& recording, Services services,
                   QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
};
