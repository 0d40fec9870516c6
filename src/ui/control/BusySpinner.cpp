/*
 * Draws a ring of fading spokes and turns it by one spoke per timer tick, a full turn taking 8 ×
 * 100 ms. The timer moves m_step and asks for a repaint, which reads it; show and hide events
 * start and stop the timer.
 */
#include "ui/control/BusySpinner.h"

#include <QPainter>
#include <QTimerEvent>

namespace
{
constexpr int spokes = 8;
constexpr int frameMs = 100;
} // namespace

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // The pixel taken off leaves room for the round pen caps: at 16 × 16 the spokes run from 3.5
    // to 7.
    const qreal outer = std::min(width(), height()) / 2.0 - 1;
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is the darkest; the ones behind it fade out.
        const int behind = (spokes + m_step - i) % spokes;
        // Opacity falls from 1.0 at the current spoke to 0.15 at the one 7 behind. With m_step 2,
        // spoke 1 is 1 behind and gets about 0.88.
        color.setAlphaF(1.0 - 0.85 * behind / double(spokes - 1));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer / 2), QPointF(0, -outer));
        painter.rotate(360.0 / spokes);
    }
}

void BusySpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    m_step = (m_step + 1) % spokes;
    update();
}

void BusySpinner::showEvent(QShowEvent* event)
{
    m_timer.start(frameMs, this);
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

#include "moc_BusySpinner.cpp"
