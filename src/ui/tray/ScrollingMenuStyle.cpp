/*
 * Overrides two answers of the proxied style, menu scrolling and the menu's desktop frame width,
 * and passes on the rest.
 */
#include "ui/tray/ScrollingMenuStyle.h"

#include <algorithm>

int ScrollingMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const
{
    if (hint == SH_Menu_Scrollable)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ScrollingMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const
{
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    // The larger wins: a style's 2 with a margin of 32 gives 32, with 0 stays 2.
    if (metric == PM_MenuDesktopFrameWidth)
        return std::max(value, m_margin);
    return value;
}
