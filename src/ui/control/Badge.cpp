/*
 * Paints a translucent capsule over the label's whole area, then lets QLabel draw the text on top.
 */
#include "ui/control/Badge.h"

#include "ui/control/ControlStyle.h"

#include <QPainter>

namespace
{
constexpr qreal fillOpacity = 0.18;
} // namespace

Badge::Badge(QWidget* parent) : QLabel(parent)
{
    setFont(ControlStyle::caption2(font()));
    setContentsMargins(5, 1, 5, 1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ControlStyle::secondary(this);
        fill.setAlphaF(fillOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Half the height makes the ends full half circles: 18 pixels high gives a radius of 9.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}

#include "moc_Badge.cpp"
