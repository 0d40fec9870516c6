/*
 * Derives fonts, colours and icons from the font, palette and icon theme in force at the call. The
 * results are plain values, so a caller that stores one has to ask again after a theme change.
 * buttonIcon() builds on icon(), calling it once for each button state.
 */
#include "ui/control/ControlStyle.h"

#include <QIcon>
#include <QPainter>
#include <QWidget>

QFont ControlStyle::headline(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont ControlStyle::caption(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.88);
    return font;
}

QFont ControlStyle::caption2(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.78);
    return font;
}

void ControlStyle::makeSecondary(QWidget* widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

QColor ControlStyle::secondary(const QWidget* widget)
{
    return widget->palette().color(QPalette::PlaceholderText);
}

QPixmap ControlStyle::icon(const QString& name, const QColor& color, int size,
                           qreal devicePixelRatio)
{
    const QPixmap source = QIcon::fromTheme(name).pixmap(QSize(size, size), devicePixelRatio);
    if (source.isNull())
        return source;
    QPixmap tinted(source.size());
    // Set before the painter opens, so that both pixmaps share one coordinate scale.
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, source);
    // SourceIn keeps the alpha already drawn and replaces its colour, so the fill below takes the
    // icon's shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The size is in device pixels: at ratio 2 a 32-pixel pixmap spans 16 units, and the excess is
    // clipped.
    painter.fillRect(QRect(QPoint(), tinted.size()), color);
    return tinted;
}

QIcon ControlStyle::buttonIcon(const QString& name, const QWidget* widget, int size)
{
    const qreal ratio = widget->devicePixelRatioF();
    QIcon icon;
    icon.addPixmap(
        ControlStyle::icon(name, widget->palette().color(QPalette::ButtonText), size, ratio),
        QIcon::Normal);
    QColor faded = secondary(widget);
    faded.setAlphaF(0.45);
    icon.addPixmap(ControlStyle::icon(name, faded, size, ratio), QIcon::Disabled);
    return icon;
}
