/*
 * Paints a one-pixel line in a faint shade of the text colour, either as a widget of its own or,
 * through the static paint(), on top of another widget.
 */
#include "ui/control/Divider.h"

#include <QPainter>

namespace
{
constexpr qreal lineOpacity = 0.12;
} // namespace

Divider::Divider(int indent, QWidget* parent) : QWidget(parent), m_indent(indent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paint(QWidget* widget, int indent)
{
    QPainter painter(widget);
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(lineOpacity);
    // With an indent of 12 in a widget 300 wide, the line is 288 long.
    painter.fillRect(QRect(indent, 0, widget->width() - indent, 1), color);
}

void Divider::paintEvent(QPaintEvent*)
{
    paint(this, m_indent);
}

#include "moc_Divider.cpp"
