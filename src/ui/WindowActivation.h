#pragma once

#include "app/LaunchActivation.h"

class QWidget;

// Lets a window that a launcher asked for take the focus under the desktop's focus-stealing
// rules, with what the launcher gave the start that asked (possibly a second start that handed
// over to this instance).
namespace WindowActivation
{

// Call right after `window` has been shown and raised. On Wayland the activation token is
// handed to Qt, which reads it from the environment when it asks the compositor for activation,
// and is gone from the environment afterwards (programs started later must not inherit it). On
// X11 the startup id goes on the window as _NET_STARTUP_ID, the launcher's startup feedback is
// ended with the startup-notification "remove" message, and activation is asked for again, now
// under the launcher's id. Nothing happens when `launch` is empty.
void activate(QWidget* window, const LaunchActivation& launch);

// The text of the startup-notification message that ends the feedback for `startupId`, with
// the value quoted as the protocol asks when it holds spaces, quotes or backslashes.
QByteArray removeMessage(const QString& startupId);

} // namespace WindowActivation
