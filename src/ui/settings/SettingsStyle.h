#pragma once

#include <QIcon>
#include <QStyle>

class QLabel;
class QWidget;

// The looks the settings tabs share: captions in the secondary colour and a smaller font, and
// icons from the desktop's theme with the style's own as a stand-in.
namespace SettingsStyle
{

QLabel* caption(const QString& text, QWidget* parent = nullptr);
// Secondary text at the normal size.
QLabel* secondary(const QString& text, QWidget* parent = nullptr);
void makeSecondary(QWidget* widget);
void makeCaption(QWidget* widget);

QIcon icon(const QString& themeName, QStyle::StandardPixmap fallback);

} // namespace SettingsStyle
