#pragma once

#include "ActionsBed.h"
#include "ui/settings/SettingsWindowController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// What the settings window's tabs work with, from the bed's engine.
inline SettingsWindow::Sources settingsSources(ActionsBed& bed)
{
    return {bed.engine.state, bed.store,           bed.disks,  bed.media,
            bed.network,      bed.engine.commands, bed.actions};
}

// The settings window over the engine with scripted services: what the global shortcuts were
// told, what the file manager was asked to show, and a login item that can be made to fail.
struct SettingsBed {
    SettingsBed()
        : controller(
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
                [this](QWidget* window) { setUpOn.append(window); }};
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
    SettingsWindowController controller;
};
