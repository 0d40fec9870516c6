#pragma once

#include <QList>
#include <QRect>

// Where a window goes when it is shown again at a saved frame: there, as long as the user can
// still reach it; else on the primary screen. A frame saved on a screen that has since been
// unplugged, or with a resolution that has since shrunk, would open the window where nobody can
// see or grab it.
namespace FramePlacement
{

// How much of the frame's top must lie on one screen for the window to count as reachable: a
// strip the user can grab to move it.
inline constexpr int grabWidth = 64;
inline constexpr int grabHeight = 24;

// `screens`: the available areas of the screens now; `primary`: the primary screen's. A frame
// that is not reachable is centred on the primary screen, shrunk to fit it but never below
// `minimum`.
QRect place(const QRect& saved, const QList<QRect>& screens, const QRect& primary,
            const QSize& minimum);

} // namespace FramePlacement
