/*
 * Flattens drive names to one line through DisplayName::oneLine; the list forms keep the given
 * order, and an empty list gives an empty result.
 */
#include "actions/DriveNames.h"

#include "platform/DisplayName.h"

namespace DriveNames
{

QString shown(const QString& name)
{
    return DisplayName::oneLine(name);
}

QStringList shown(const QStringList& names)
{
    QStringList lines;
    for (const QString& name : names)
        lines.append(shown(name));
    return lines;
}

QString namesOf(const QList<Drive>& drives)
{
    QStringList names;
    for (const Drive& drive : drives)
        names.append(shown(drive.name));
    return names.join(QStringLiteral(", "));
}

} // namespace DriveNames
