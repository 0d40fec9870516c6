#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

// The looks the control window's parts share: its text roles, colours and icons, taken from the
// desktop's palette and icon theme.
namespace ControlStyle
{

inline const QColor green = QColor(0x26, 0xa2, 0x69);
inline const QColor orange = QColor(0xe6, 0x61, 0x00);
inline const QColor red = QColor(0xc0, 0x1c, 0x28);

QFont headline(const QFont& base);
QFont caption(const QFont& base);
QFont caption2(const QFont& base);

// Text in the secondary colour (the palette's placeholder text).
void makeSecondary(QWidget* widget);
QColor secondary(const QWidget* widget);

// The theme's icon `name` at `size` device-independent pixels, painted in `color` (symbolic
// icons are drawn in one colour); null when the theme has no such icon.
QPixmap icon(const QString& name, const QColor& color, int size, qreal devicePixelRatio);

// The theme's icon `name` for a button of `widget`, in its text colour, and visibly faded while the
// button is disabled (a one-colour icon does not fade by itself).
QIcon buttonIcon(const QString& name, const QWidget* widget, int size = 16);

} // namespace ControlStyle
