#pragma once

#include "config/Enums.h"

#include <QString>
#include <functional>
#include <optional>

// The texts and the login-item rule of the general tab.
namespace GeneralOptions
{

// "Mount normally", "Don't auto-mount", "Ask".
QString title(MountPolicy policy);
// "Projects, then all drives", "Grouped by project".
QString title(MenuLayout layout);
// "Unmount drives and shares", "Shares only", "Nothing".
QString title(SleepPolicy policy);

// The line under the login toggle when the autostart entry could not be changed: the reason,
// and where the entry lives, which is what the user can check.
QString loginErrorText(const QString& reason, const QString& entryFolder);

// The Volumes folder as the tab shows it: "~/Volumes" for the default (an empty setting).
QString volumesFolderText(const QString& setting);
// What the field's text `typed` stores: empty for the default, the path as typed when it is
// absolute or starts with "~/", none for anything else (a relative path would depend on where
// the program was started).
std::optional<QString> volumesFolderSetting(const QString& typed);

// The desktop's login items as the tab uses them.
struct LoginService {
    std::function<bool(QString* error)> enable;
    std::function<bool(QString* error)> disable;
    std::function<bool()> isEnabled;
    QString entryFolder;
};

struct LoginState {
    bool launchAtLogin = false;
    std::optional<QString> error;

    friend bool operator==(const LoginState&, const LoginState&) = default;
};

// Turns the login item on or off. On failure the toggle shows the real state again and the
// error stays until a later change succeeds: putting the toggle back is not a new request.
LoginState setLogin(const LoginService& service, bool enabled);

} // namespace GeneralOptions
