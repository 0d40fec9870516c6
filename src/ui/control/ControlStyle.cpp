#include "ui/control/ControlStyle.h"

#include "control/ControlLog.h"

#include <QIcon>
#include <QPainter>
#include <QWidget>

void ControlStyle::ensureIcons()
{
    const QString probe = QStringLiteral("drive-harddisk-symbolic");
    if (QIcon::hasThemeIcon(probe))
        return;
    // Platforms without a desktop theme (offscreen, a bare X server) may not even look in the
    // XDG data folders.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& dir : std::as_const(dataDirs))
        if (!paths.contains(dir + QStringLiteral("/icons")))
            paths.append(dir + QStringLiteral("/icons"));
    QIcon::setThemeSearchPaths(paths);

    const QString adwaita = QStringLiteral("Adwaita");
    const QString theme = QIcon::themeName();
    if (!QIcon::hasThemeIcon(probe)) {
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(adwaita);
        else
            QIcon::setFallbackThemeName(adwaita);
    }
    if (!QIcon::hasThemeIcon(probe))
        qCWarning(lcControl) << "No symbolic icons found: the control window shows none";
}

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
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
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
