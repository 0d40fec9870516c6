/*
 * Works out selection results purely from the ids and counts passed in, and keeps no state between
 * calls.
 */
#include "settings/DriveSelection.h"

namespace DriveSelection
{

QSet<QString> policyTargets(const QString& rowID, const QSet<QString>& selection)
{
    return selection.contains(rowID) ? selection : QSet<QString>{rowID};
}

QStringList forgettable(const QList<KnownDrive>& known, const QSet<QString>& selection,
                        const std::function<bool(const QString& id)>& present)
{
    QStringList ids;
    // Walks the known drives because a QSet has no stable order; selected ids that are no longer
    // known drop out.
    for (const KnownDrive& drive : known)
        if (selection.contains(drive.id) && !present(drive.id) && !ids.contains(drive.id))
            ids.append(drive.id);
    return ids;
}

bool canSelectAll(qsizetype selected, qsizetype known)
{
    // With no drives at all, 0 equals 0 and nothing is offered.
    return selected != known;
}

QString countText(qsizetype selected)
{
    return selected == 0 ? QStringLiteral("No drives selected")
                         : QStringLiteral("%1 selected").arg(selected);
}

} // namespace DriveSelection
