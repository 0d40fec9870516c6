#pragma once

#include <QList>
#include <QRectF>

// Where a menu row draws its parts and what a click on it hits: plain arithmetic over text
// widths, so it is tested without drawing. Coordinates are the widget's (y grows downwards).
namespace RowGeometry
{

inline constexpr qreal height = 22;
inline constexpr qreal highlightInset = 5;
inline constexpr qreal highlightRadius = 5;
inline constexpr qreal pillHeight = 17;
inline constexpr qreal pillRadius = pillHeight / 2;
inline constexpr qreal pillLabelX = 8;
// Pills are easy to miss at this size: the click target reaches a little past the drawing.
inline constexpr qreal slopX = 2;
inline constexpr qreal slopY = 3;

struct Layout {
    qreal markX = 0;
    qreal titleX = 0;
    qreal detailX = 0;   // meaningful when the row has a detail
    QList<QRectF> pills; // index-aligned with the row's pills
};

// `pillLabels`: the widths of the pill labels, in the row's order; they are laid out from the
// right edge leftwards, the last one rightmost.
Layout layout(qreal width, qreal rowHeight, qreal indent, qreal titleWidth, qreal detailWidth,
              const QList<qreal>& pillLabels);

// The first pill whose grown rectangle holds `at`, or -1.
int pillAt(const QList<QRectF>& pills, QPointF at);

struct Click {
    enum class Target { nothing, pill, row };
    Target target = Target::nothing;
    int pill = -1;
    friend bool operator==(const Click&, const Click&) = default;
};

// What a mouse-up at `at` does: an enabled pill runs; a disabled pill swallows the click (it
// never falls through to the row); elsewhere the row is clicked when it is enabled. A row never
// drawn has no pill rectangles yet, so every click on it is a row click.
Click click(const QList<QRectF>& pills, const QList<bool>& pillEnabled, bool rowEnabled,
            QPointF at);

} // namespace RowGeometry
