/*
 * Computes the positions of a row's parts and resolves a click against them. It keeps no state:
 * the caller holds on to the pill rectangles from layout() and hands them to click(), which finds
 * the pill through pillAt().
 */
#include "ui/tray/RowGeometry.h"

#include "menu/RowWidth.h"

namespace RowGeometry
{

Layout layout(qreal width, qreal rowHeight, qreal indent, qreal titleWidth, qreal detailWidth,
              const QList<qreal>& pillLabels)
{
    Layout result;
    result.markX = indent + RowWidth::markX;
    result.titleX = indent + RowWidth::titleX;
    result.pills.resize(pillLabels.size());
    qreal x = width - RowWidth::rightMargin;
    for (qsizetype i = pillLabels.size() - 1; i >= 0; --i) {
        const qreal w = pillLabels[i] + RowWidth::pillPadding;
        x -= w;
        // Centred vertically: in a row of height 22, a pill of 17 starts at 2.5.
        result.pills[i] = QRectF(x, (rowHeight - pillHeight) / 2, w, pillHeight);
        x -= RowWidth::pillGap;
    }
    // Flush against the pills (or the margin), but never closer to the title than the gap: a
    // long title pushes the detail right.
    const qreal right = pillLabels.isEmpty() ? width - RowWidth::rightMargin : x;
    result.detailX =
        std::max(result.titleX + titleWidth + RowWidth::titleDetailGap, right - detailWidth);
    return result;
}

int pillAt(const QList<QRectF>& pills, QPointF at)
{
    // Where the grown rectangles of two neighbours overlap, the lower index wins.
    for (qsizetype i = 0; i < pills.size(); ++i)
        if (pills[i].adjusted(-slopX, -slopY, slopX, slopY).contains(at))
            return int(i);
    return -1;
}

Click click(const QList<QRectF>& pills, const QList<bool>& pillEnabled, bool rowEnabled, QPointF at)
{
    const int pill = pillAt(pills, at);
    if (pill >= 0) {
        // A pill without an entry in `pillEnabled` counts as disabled.
        if (pill < pillEnabled.size() && pillEnabled[pill])
            return {Click::Target::pill, pill};
        return {};
    }
    return rowEnabled ? Click{Click::Target::row, -1} : Click{};
}

} // namespace RowGeometry
