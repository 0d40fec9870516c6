/*
 * Derives secondary colours and smaller fonts from what a widget already has, and finds icons by
 * theme name with a fallback from the application's style.
 */
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QLabel>

namespace SettingsStyle
{

void makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    // Both roles are set because labels draw with WindowText and text fields with Text.
    palette.setColor(QPalette::Text, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

void makeCaption(QWidget* widget)
{
    makeSecondary(widget);
    QFont font = widget->font();
    // A 10 point font becomes 8.8 points; calling this twice on a widget shrinks it twice.
    font.setPointSizeF(font.pointSizeF() * 0.88);
    widget->setFont(font);
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    makeSecondary(label);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = secondary(text, parent);
    makeCaption(label);
    return label;
}

QIcon icon(const QString& themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(themeName, QApplication::style()->standardIcon(fallback));
}

} // namespace SettingsStyle
