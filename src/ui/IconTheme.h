#pragma once

// A session without a desktop's icon theme (a bare X server, a minimal window manager) looks
// icons up in hicolor, which holds none of the freedesktop icons the windows use: there the
// windows fall back on Adwaita, when it is installed. Called before a window is first built.
namespace IconTheme
{
void ensure();
}
