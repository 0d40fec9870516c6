/*
 * Looks for one symbolic icon as a probe and returns at once when the current theme has it.
 * Otherwise it adds the XDG icon folders to Qt's search paths, probes again and, if need be,
 * brings in Adwaita; a last failed probe only logs a warning.
 */
#include "ui/IconTheme.h"

#include "ui/UiLog.h"

#include <QIcon>

void IconTheme::ensure()
{
    const QString probe = QStringLiteral("drive-harddisk-symbolic");
    if (QIcon::hasThemeIcon(probe))
        return;
    // Platforms without a desktop theme (offscreen, a bare X server) may not even look in the
    // XDG data folders.
    QStringList paths = QIcon::themeSearchPaths();
    // Empty parts are dropped, so an unset or empty variable gives no folders and the two defaults
    // step in.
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
        // A theme with a name of its own stays in charge and gets Adwaita only for icons it lacks.
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(adwaita);
        else
            QIcon::setFallbackThemeName(adwaita);
    }
    if (!QIcon::hasThemeIcon(probe))
        qCWarning(lcUi) << "No symbolic icons found: the windows show none";
}
