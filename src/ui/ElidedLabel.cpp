#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    // Never wider than its text, so that what follows it (a badge) stays beside it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a width rounded down to whole pixels would cut the last letter.
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {
        std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("Mm\u2026"))),
        fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

#include "moc_ElidedLabel.cpp"
