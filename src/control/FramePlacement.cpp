/*
 * Keeps a saved window frame whose top strip is still reachable, and otherwise centres a resized
 * one on the primary screen.
 */
#include "control/FramePlacement.h"

#include <algorithm>

QRect FramePlacement::place(const QRect& saved, const QList<QRect>& screens, const QRect& primary,
                            const QSize& minimum)
{
    const QRect top(saved.topLeft(), QSize(saved.width(), grabHeight));
    for (const QRect& screen : screens) {
        const QRect onScreen = top.intersected(screen);
        // A frame narrower than the grab width must show its full width. Each screen is judged
        // alone; parts on two screens are not added up.
        if (onScreen.width() >= std::min(grabWidth, saved.width()) &&
            onScreen.height() >= grabHeight)
            return saved;
    }
    // The minimum is applied last, so it wins over a smaller screen. A saved width of 3000 on a
    // 1920 screen becomes 1920.
    const QSize size(std::max(minimum.width(), std::min(saved.width(), primary.width())),
                     std::max(minimum.height(), std::min(saved.height(), primary.height())));
    QRect placed(QPoint(), size);
    placed.moveCenter(primary.center());
    return placed;
}
