#pragma once

#include <QProxyStyle>

// The desktop's style, except that a menu taller than the screen scrolls. Left to the style, a
// long menu may wrap into columns instead, and on a small screen the columns run off its side.
class ScrollingMenuStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
