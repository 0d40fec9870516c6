#include "menu/PopupPlacement.h"

#include <algorithm>

namespace PopupPlacement
{

QPoint topLeft(const QRect& anchor, const QSize& size, const QRect& area)
{
    const bool below = anchor.center().y() < area.center().y();
    int top = below ? anchor.bottom() + 1 : anchor.top() - size.height();
    int left = anchor.left();
    // Keep it on the area; a menu taller or wider than the area starts at its top or left
    // edge (it scrolls).
    left = std::max(area.left(), std::min(left, area.right() + 1 - size.width()));
    top = std::max(area.top(), std::min(top, area.bottom() + 1 - size.height()));
    return {left, top};
}

int screenMargin(const QRect& screen, const QRect& area)
{
    if (!area.isValid() || !screen.contains(area))
        return 0;
    return std::max({area.top() - screen.top(), screen.bottom() - area.bottom(),
                     area.left() - screen.left(), screen.right() - area.right()});
}

} // namespace PopupPlacement
