/*
 * Builds a share's drive id from its UUID's canonical text.
 */
#include "config/NetworkShare.h"

QString NetworkShare::driveID() const
{
    return QStringLiteral("net:") + canonicalUuidText(id);
}

QString canonicalUuidText(const QUuid& id)
{
    // QUuid prints its hex digits in lower case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}
