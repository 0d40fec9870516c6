#pragma once

#include "menu/StatusIcon.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

// The tray icon's three pictures, drawn as symbolic icons: one colour, the state told by shape
// (an empty drive, a solid one, a solid one with a bar), as the shells' own status icons are.
// Hosts that draw an icon by name (GNOME's AppIndicator extension, Plasma, Xfce, waybar) paint
// the named drawing in the panel's own text colour. Where a host draws only the pictures it is
// sent (an XEmbed tray, or a host that cannot find the name), the picture is a light drawing with
// a dark rim, which stands out from dark and light panels alike.
namespace TrayPicture
{

// The icon name of the drawing, as installed under hicolor and as written by themeFolder().
QString iconName(StatusIcon::Picture picture);

// The picture for hosts that draw what they are sent, in the sizes trays use.
QIcon sentIcon(StatusIcon::Picture picture);
// One size of it (exposed for the tests of its contrast).
QImage sentImage(StatusIcon::Picture picture, int size);
// The drawing alone in one colour, as a host paints a symbolic icon: for an icon that draws
// itself in a panel whose text colour it knows.
QImage symbolicImage(StatusIcon::Picture picture, int size, const QColor& colour);

// A folder holding the three drawings under their icon names, for the item's IconThemePath:
// written once per run into the user's cache folder, so that a host finds the names also when the
// program is not installed. Empty when it could not be written (the hosts then draw the pictures).
QString themeFolder();

} // namespace TrayPicture
