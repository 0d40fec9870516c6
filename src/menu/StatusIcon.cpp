/*
 * Picks the tray picture and tool tip. Any operation in flight takes precedence over the mounted
 * count, which is worked out only when nothing is running.
 */
#include "menu/StatusIcon.h"

#include <QSet>

namespace StatusIcon
{

Look look(const QList<Drive>& drives, const QMap<QString, QString>& inFlight)
{
    Look result;
    if (!inFlight.isEmpty()) {
        // Drives that share a progress label contribute it once. A QSet has no defined order, so
        // the labels are sorted to keep the tool tip the same for the same operations.
        const QSet<QString> distinct(inFlight.cbegin(), inFlight.cend());
        QStringList labels(distinct.cbegin(), distinct.cend());
        // Plain character order, not the name order of lists.
        std::sort(labels.begin(), labels.end());
        result.picture = Picture::busy;
        result.toolTip = QStringLiteral("Berthline \u2014 ") + labels.join(QStringLiteral(", "));
        return result;
    }
    const auto mounted =
        std::count_if(drives.cbegin(), drives.cend(), [](const Drive& d) { return d.isMounted(); });
    result.picture = mounted > 0 ? Picture::mounted : Picture::none;
    result.toolTip = QStringLiteral("Berthline \u2014 %1 of %2 drives mounted")
                         .arg(QString::number(mounted), QString::number(drives.size()));
    return result;
}

} // namespace StatusIcon
