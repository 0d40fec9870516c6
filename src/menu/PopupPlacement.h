#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the status menu opens: beside the tray icon, never over the panel it sits in, and wholly
// on the screen.
namespace PopupPlacement
{

// The menu's top left corner for a menu of `size` opened from `anchor` (the icon's frame where
// the tray host tells it, else the pointer as a one-pixel frame) inside `area` (the screen less
// its panels, where the desktop says so). The menu hangs below an anchor in the upper half of the
// area and stands above one in the lower half, its left edge at the anchor's, moved back onto
// the area where it would leave it.
QPoint topLeft(const QRect& anchor, const QSize& size, const QRect& area);

// How far a menu keeps off every edge of `screen` to stay out of the panels that `area` (the
// screen less its panels) leaves out: the widest of them. Toolkits that size a tall menu to the
// screen keep one margin on all sides.
int screenMargin(const QRect& screen, const QRect& area);

} // namespace PopupPlacement
