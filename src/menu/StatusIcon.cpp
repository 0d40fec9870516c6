/*
 * Derives the tray icon's picture, status and tool tip from the drives and the running operations;
 * running operations win, so mounted drives are counted only when none is in flight.
 */
#include "menu/StatusIcon.h"

#include <QSet>

namespace StatusIcon
{

Look look(const QList<Drive>& drives, const QMap<QString, QString>& inFlight)
{
    Look result;
    if (!inFlight.isEmpty()) {
        // Iterating the map yields its labels, and the set drops repeats: B, A and B read "A, B".
        // A set has no fixed order, so unsorted labels could swap places between calls.
        const QSet<QString> distinct(inFlight.cbegin(), inFlight.cend());
        QStringList labels(distinct.cbegin(), distinct.cend());
        // Plain character order, not the name order of lists.
        std::sort(labels.begin(), labels.end());
        result.picture = Picture::busy;
        result.status = labels.join(QStringLiteral(", "));
    } else {
        const auto mounted = std::count_if(drives.cbegin(), drives.cend(),
                                           [](const Drive& d) { return d.isMounted(); });
        result.picture = mounted > 0 ? Picture::mounted : Picture::none;
        // "0 of 0 drives mounted" says nothing a user can act on.
        result.status = drives.isEmpty()
                            ? QStringLiteral("No external drives connected")
                            : QStringLiteral("%1 of %2 drives mounted")
                                  .arg(QString::number(mounted), QString::number(drives.size()));
    }
    result.toolTip = QStringLiteral("Berthline \u2014 ") + result.status;
    return result;
}

} // namespace StatusIcon
