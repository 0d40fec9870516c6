/*
 * Converts between the general tab's settings and the texts it shows. For the default folder
 * volumesFolderText and volumesFolderSetting undo each other: an empty setting shows as
 * "~/Volumes", and that text is stored as empty again. setLogin reaches the desktop through the
 * callbacks of LoginService and returns the state the toggle should show.
 */
#include "settings/GeneralOptions.h"

#include "settings/DrivePolicyLabels.h"

namespace GeneralOptions
{

namespace
{
const QString defaultVolumesFolder = QStringLiteral("~/Volumes");
}

QString volumesFolderText(const QString& setting)
{
    return setting.isEmpty() ? defaultVolumesFolder : setting;
}

std::optional<QString> volumesFolderSetting(const QString& typed)
{
    QString path = typed.trimmed();
    // Trailing slashes go before the comparison, so "~/Volumes//" also counts as the default; the
    // size check keeps a lone "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || path == defaultVolumesFolder)
        return QString();
    if (path.startsWith(u'/') || path.startsWith(QStringLiteral("~/")))
        return path;
    return std::nullopt;
}

QString title(MountPolicy policy)
{
    // The same words as the drives tab's plug-in picker.
    return DrivePolicyLabels::label(policy);
}

QString title(MenuLayout layout)
{
    switch (layout) {
    case MenuLayout::flat:
        return QStringLiteral("Projects, then all drives");
    case MenuLayout::grouped:
        return QStringLiteral("Grouped by project");
    }
    return {};
}

QString title(SleepPolicy policy)
{
    switch (policy) {
    case SleepPolicy::drivesAndShares:
        return QStringLiteral("Unmount drives and shares");
    case SleepPolicy::sharesOnly:
        return QStringLiteral("Shares only");
    case SleepPolicy::nothing:
        return QStringLiteral("Nothing");
    }
    return {};
}

QString loginErrorText(const QString& reason, const QString& entryFolder)
{
    return QStringLiteral("Couldn't change login item: %1. Check that %2 can be written.")
        .arg(reason, entryFolder);
}

LoginState setLogin(const LoginService& service, bool enabled)
{
    QString reason;
    const bool done = enabled ? service.enable(&reason) : service.disable(&reason);
    if (done)
        return {enabled, std::nullopt};
    // The service is asked again instead of assuming the opposite of `enabled`: a failed change
    // does not tell which state is in force.
    return {service.isEnabled(), loginErrorText(reason, service.entryFolder)};
}

} // namespace GeneralOptions
