#pragma once

#include "ActionsBed.h"
#include "hotkeys/HotKeyBackend.h"
#include "hotkeys/HotKeyManager.h"
#include "ui/settings/SettingsWindowController.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// What the settings window's tabs work with, from the bed's engine.
inline SettingsWindow::Sources settingsSources(ActionsBed& bed)
{
    return {bed.engine.state, bed.store,           bed.disks,  bed.media,
            bed.network,      bed.engine.commands, bed.actions};
}

// A picture of the whole screen for a person to look at, once every window shown has drawn its
// last change: each is exposed, painted now, and what it drew handed to the display server
// before the picture is asked for. False when a window is never exposed or no picture was taken.
inline bool screenPicture(const QString& file)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->repaint();
    }
    QCoreApplication::processEvents();
    return QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"), file}) == 0;
}

// A display server where other programs hold the key codes in `held`.
struct HeldKeysBackend final : HotKeyBackend {
    bool registerKey(quint32 id, const HotKeyCombo& combo) override
    {
        if (!held.contains(combo.keyCode))
            return true;
        Q_EMIT taken(id);
        return false;
    }
    void unregisterAll() override {}

    QList<quint32> held;
};

// The settings window over the engine with scripted services: what the global shortcuts were
// told, what the file manager was asked to show, a login item that can be made to fail, and
// global shortcuts over a display server that holds some keys for other programs.
struct SettingsBed {
    // `studioConfigFolders`: the studio's settings, read when the bed is made; with a
    // `stateFolder`, a Volumes folder is kept (see ActionsBed).
    explicit SettingsBed(const QStringList& studioConfigFolders = {},
                         const QString& stateFolder = {})
        : bed(false, studioConfigFolders, stateFolder),
          controller(
              settingsSources(bed), services(), [this](bool on) { suspended.append(on); },
              [this](QWidget*) { ++created; })
    {
    }

    SettingsWindow::Services services()
    {
        GeneralOptions::LoginService login{[this](QString* error) {
                                               if (loginFails)
                                                   *error = QStringLiteral("Permission denied");
                                               else
                                                   loginEnabled = true;
                                               return !loginFails;
                                           },
                                           [this](QString*) {
                                               loginEnabled = false;
                                               return true;
                                           },
                                           [this] { return loginEnabled; },
                                           QStringLiteral("/home/editor/.config/autostart")};
        return {login, [this](const QString& path) { shown.append(path); },
                [this](QWidget* window) { setUpOn.append(window); }, &hotKeys};
    }

    // The configuration file as written.
    QJsonObject file() const
    {
        QFile f(bed.store.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    ActionsBed bed;
    QList<bool> suspended;
    QStringList shown;
    QList<QWidget*> setUpOn; // windows the setup sheet was asked to open on
    int created = 0;
    bool loginEnabled = false;
    bool loginFails = false;
    HeldKeysBackend hotKeyBackend;
    HotKeyManager hotKeys{&hotKeyBackend, bed.scheduler};
    SettingsWindowController controller;
};
