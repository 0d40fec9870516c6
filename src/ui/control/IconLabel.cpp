/*
 * Caches the name and colour last drawn, so that repeated calls with the same pair skip the icon
 * lookup and tinting.
 */
#include "ui/control/IconLabel.h"

#include "ui/control/ControlStyle.h"

IconLabel::IconLabel(int size, int width, QWidget* parent) : QLabel(parent), m_size(size)
{
    setFixedWidth(width);
    setAlignment(Qt::AlignCenter);
}

void IconLabel::setIcon(const QString& name, const QColor& color)
{
    if (name == m_name && color == m_color)
        return;
    m_name = name;
    m_color = color;
    setPixmap(ControlStyle::icon(name, color, m_size, devicePixelRatioF()));
}

#include "moc_IconLabel.cpp"
