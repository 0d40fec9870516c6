#pragma once

#include <QProxyStyle>

// The desktop's style, except that a menu taller than the screen scrolls. Left to the style, a
// long menu may wrap into columns instead, and on a small screen the columns run off its side.
// Qt lets a popup menu on X11 take the whole screen, panels included: the menu keeps `margin`
// pixels off each edge of the screen instead, as much as its widest panel takes.
class ScrollingMenuStyle final : public QProxyStyle
{
public:
    void setScreenMargin(int margin) { m_margin = margin; }
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    int m_margin = 0;
};
