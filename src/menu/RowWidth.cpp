/*
 * Adds up row widths from fixed spacings and the caller's text measurements.
 */
#include "menu/RowWidth.h"

qreal RowWidth::buttonsWidth(const QStringList& labels, const Measure& measure)
{
    qreal width = 0;
    // Labels measuring 30 and 40 give (30 + 16 + 6) + (40 + 16 + 6) = 114.
    for (const QString& label : labels)
        width += measure(Font::button, label) + pillPadding + pillGap;
    return width;
}

qreal RowWidth::widthNeeded(const QString& title, const QString& detail, const QStringList& buttons,
                            qreal indent, const Measure& measure)
{
    // With indent 18, title 100, detail 50 and no pills: 18 + 23 + 100 + 24 + 50 + 0 + 14 = 229.
    return indent + titleX + measure(Font::title, title) + 2 * titleDetailGap +
           measure(Font::detail, detail) + buttonsWidth(buttons, measure) + rightMargin;
}

qreal RowWidth::twoPartWidthNeeded(const QString& title, const QString& secondary, qreal indent,
                                   const Measure& measure)
{
    return indent + titleX + measure(Font::title, title) +
           measure(Font::detail, twoPartSpacing + secondary) + rightMargin;
}
