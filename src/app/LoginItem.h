#pragma once

#include <QString>

// "Launch at login" as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<application id>.desktop
// (default ~/.config/autostart). The entry's Exec line carries the background argument, which is
// how a login launch is told from a launch by the user.
namespace LoginItem
{

QString entryPath();

// On exactly when the entry exists and does not say Hidden=true (the desktop's session settings
// hide an entry that way instead of removing it).
bool isEnabled();

// Writes the entry that starts `executable` (an absolute path) at login. False with `error` set
// when the path cannot be written into an Exec line or the file cannot be written.
bool enable(const QString& executable, QString* error = nullptr);

// Removes the entry; true when none is left.
bool disable(QString* error = nullptr);

// The entry's text for `executable`: the packaged template with its program replaced.
QString entryText(const QString& executable);

// `argument` as one quoted argument of an Exec line, escaped as the value of a desktop entry key,
// so that blanks, quotes, "$", "%" or backslashes in a path cannot change the command. Empty when
// the argument holds control characters that an entry cannot carry.
QString execArgument(const QString& argument);

} // namespace LoginItem
