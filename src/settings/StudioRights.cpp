/*
 * Works out the rights to a shares or projects entry from two questions put to ConfigOrigin: is
 * the whole list locked, and does this id come from the studio. Both lists go through one helper,
 * so they follow the same rules.
 */
#include "settings/StudioRights.h"

namespace
{

// The lock is tested first: a studio entry in a locked list gets no rights at all, not the
// editable, unremovable middle case.
StudioRights::Entry entry(bool locked, bool fromStudio, const QString& what)
{
    if (locked)
        return {false, false, StudioRights::lockedToolTip()};
    if (fromStudio)
        return {true, false,
                QStringLiteral("Provided by your studio. Your changes apply on this computer "
                               "only; the %1 cannot be removed here.")
                    .arg(what)};
    // The defaults of Entry: editable, removable, no note.
    return {};
}

} // namespace

namespace StudioRights
{

QString lockedToolTip()
{
    return QStringLiteral("Set by your administrator");
}

Entry share(const ConfigOrigin& origin, const QUuid& id)
{
    return entry(origin.isLocked(QStringLiteral("shares")), origin.isStudioShare(id),
                 QStringLiteral("share"));
}

Entry project(const ConfigOrigin& origin, const QUuid& id)
{
    return entry(origin.isLocked(QStringLiteral("projects")), origin.isStudioProject(id),
                 QStringLiteral("project"));
}

bool canAdd(const ConfigOrigin& origin, const QString& listKey)
{
    return !origin.isLocked(listKey);
}

QString rowTitle(const QString& title, bool fromStudio)
{
    return fromStudio ? QStringLiteral("%1 (Studio)").arg(title) : title;
}

} // namespace StudioRights
