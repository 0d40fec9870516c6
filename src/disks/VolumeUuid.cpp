#include "disks/VolumeUuid.h"

namespace
{
// Fixed for all time: changing it would change the id of every serial-only drive.
const QUuid serialNamespace(QStringLiteral("{46996a77-4045-41a9-a9f4-4a175f08441c}"));

// Fixed for all time as well: the ids of volumes without an identifier of their own.
const QUuid fallbackNamespace(QStringLiteral("{8d3b5c1e-2f7a-4e61-9b0d-5a6c7e8f9012}"));

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

namespace VolumeUuid
{

bool isCanonical(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i]))
            return false;
    }
    return true;
}

std::optional<QUuid> fromFilesystem(const QString& idType, const QString& idUUID)
{
    const QString serial = idUUID.trimmed();
    if (serial.isEmpty())
        return std::nullopt;
    if (isCanonical(serial))
        return QUuid::fromString(serial);
    // Serials are reported in either case by different tools; the type keeps an exFAT serial
    // apart from a FAT one with the same digits.
    const QString name = idType.trimmed().toLower() + u':' + serial.toUpper();
    return QUuid::createUuidV5(serialNamespace, name.toUtf8());
}

std::optional<QUuid> fallback(const QString& idType, const QString& partitionUuid,
                              const QString& driveSerial, int partitionNumber)
{
    // Name-based in a namespace of their own, so that neither can equal a file system's id.
    const QString type = idType.trimmed().toLower();
    if (!partitionUuid.trimmed().isEmpty())
        return QUuid::createUuidV5(fallbackNamespace, (QStringLiteral("partition:") + type + u':' +
                                                       partitionUuid.trimmed().toUpper())
                                                          .toUtf8());
    if (driveSerial.trimmed().isEmpty() || partitionNumber < 0)
        return std::nullopt;
    return QUuid::createUuidV5(fallbackNamespace, QStringLiteral("drive:%1:%2:%3")
                                                      .arg(type, driveSerial.trimmed())
                                                      .arg(partitionNumber)
                                                      .toUtf8());
}

} // namespace VolumeUuid
