/*
 * Keeps a table of which file system types the daemon can repair, and checks and repairs single
 * volumes on request. The table is filled by asynchronous answers after each enumeration, and
 * canRepair only reads it. A repair is a chain of requests: a check, a repair if the check found
 * faults, and a second check if the repair reported an error. The caller's Done is copied from
 * step to step and is called at the step that ends the chain.
 */
#include "disks/UDisks2Repairs.h"

#include "disks/DisksLog.h"
#include "disks/UDisks2Names.h"
#include "disks/UDisks2Service.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace
{
// fsck of a large, damaged volume takes long; the daemon ends it itself when it fails.
constexpr int repairTimeoutMs = 4 * 60 * 60 * 1000;
// 25 seconds are enough for a question about an installed tool, while the work itself gets four
// hours.
constexpr int askTimeoutMs = 25'000;

// An answer without arguments counts as false: after Check that leads on to a repair, after Repair
// it means not repaired.
bool firstBool(const QDBusMessage& answer)
{
    return !answer.arguments().isEmpty() && answer.arguments().first().toBool();
}

// CanRepair answers one structure (bs): whether the tool is there, and which one is missing.
bool availableIn(const QDBusMessage& answer)
{
    if (answer.arguments().isEmpty())
        return false;
    const QVariant first = answer.arguments().first();
    // Qt hands over a D-Bus structure as a QDBusArgument; anything else is read as a plain truth
    // value.
    if (!first.canConvert<QDBusArgument>())
        return first.toBool();
    const QDBusArgument argument = first.value<QDBusArgument>();
    bool available = false;
    QString missing;
    // The fields have to be read in the order of the signature, first the bool, then the string.
    argument.beginStructure();
    argument >> available >> missing;
    argument.endStructure();
    if (!available)
        qCDebug(lcDisks) << "UDisks2 cannot repair, missing:" << missing;
    return available;
}
} // namespace

// Written in lower case, because canRepair lowers the type before it looks it up.
const QStringList UDisks2Repairs::askedTypes{QStringLiteral("vfat"), QStringLiteral("exfat"),
                                             QStringLiteral("ntfs"), QStringLiteral("ext2"),
                                             QStringLiteral("ext3"), QStringLiteral("ext4"),
                                             QStringLiteral("xfs"),  QStringLiteral("btrfs")};

UDisks2Repairs::UDisks2Repairs(UDisks2Service& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    // The signal comes again when a restarted daemon has been enumerated, which renews the table.
    // Until the first one canRepair says false, so this object should exist before the service
    // enumerates.
    connect(&service, &DiskService::enumerated, this, &UDisks2Repairs::askCanRepair);
}

void UDisks2Repairs::askCanRepair()
{
    // The eight questions go out together and may be answered in any order, so each callback
    // carries its own type.
    for (const QString& type : askedTypes)
        m_service.request(QString(UDisks2::managerPath), UDisks2::managerInterface,
                          QStringLiteral("CanRepair"), {type}, askTimeoutMs,
                          [this, type](std::optional<DiskError> error, const QDBusMessage& answer) {
                              // An older daemon without the method, or a type its library
                              // does not know ("filesystem 'exfat' is not supported"): no
                              // repairs offered.
                              const bool available = !error && availableIn(answer);
                              // A failed question is stored as false too, replacing a true from an
                              // earlier enumeration.
                              m_canRepair.insert(type, available);
                              qCDebug(lcDisks) << "UDisks2 can repair" << type << available;
                          });
}

bool UDisks2Repairs::canRepair(const QString& filesystemType) const
{
    // " NTFS" finds the entry for "ntfs". A type not asked about, or not answered yet, gives
    // false.
    return m_canRepair.value(filesystemType.trimmed().toLower(), false);
}

void UDisks2Repairs::fail(Done done, const QString& message)
{
    // Queued so that done never runs inside checkAndRepair. With this as the context, the call is
    // dropped if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done), message] {
            done(DiskError{DiskError::Kind::other, {}, message}, Result::notRepaired);
        },
        Qt::QueuedConnection);
}

void UDisks2Repairs::checkAndRepair(const QString& bsdName, Done done)
{
    const std::optional<DiskHandle> disk = m_service.diskForBsdName(bsdName);
    const auto description = disk ? m_service.description(*disk) : std::nullopt;
    if (!disk || !description) {
        fail(std::move(done), QStringLiteral("Drive not connected"));
        return;
    }
    // Encrypted volumes are left out: their file system is another object, opened on demand.
    if (description->encryption) {
        // Tested before the mount state, so an encrypted volume that is open and mounted gets this
        // message too.
        fail(std::move(done), QStringLiteral("Encrypted drives are not checked here."));
        return;
    }
    // A repair tool writes to the device behind the kernel's back, which would corrupt a mounted
    // file system.
    if (description->volumePath) {
        fail(std::move(done), QStringLiteral("The drive is mounted: unmount it first."));
        return;
    }
    const QString path = *disk;
    m_service.request(
        path, UDisks2::filesystemInterface, QStringLiteral("Check"), {QVariantMap()},
        repairTimeoutMs,
        [this, path, done](std::optional<DiskError> error, const QDBusMessage& answer) {
            // A check that could not run says nothing about the volume, so no repair is tried on
            // the strength of it.
            if (error) {
                done(error, Result::notRepaired);
                return;
            }
            if (firstBool(answer)) {
                done(std::nullopt, Result::consistent);
                return;
            }
            repair(path, done);
        });
}

void UDisks2Repairs::repair(const QString& path, Done done)
{
    m_service.request(
        path, UDisks2::filesystemInterface, QStringLiteral("Repair"), {QVariantMap()},
        repairTimeoutMs,
        [this, path, done](std::optional<DiskError> error, const QDBusMessage& answer) {
            if (!error) {
                // The daemon can also answer without an error that the repair did not succeed; the
                // caller then gets notRepaired and no error.
                done(std::nullopt, firstBool(answer) ? Result::repaired : Result::notRepaired);
                return;
            }
            // fsck.fat exits with 1 when it has corrected what it found, which UDisks2 2.9
            // reports as a failed repair: a second check tells what became of the volume.
            m_service.request(
                path, UDisks2::filesystemInterface, QStringLiteral("Check"), {QVariantMap()},
                repairTimeoutMs,
                [done, error](std::optional<DiskError> checkError, const QDBusMessage& answer) {
                    // If fsck.fat exited with 1 after correcting the volume, this check answers
                    // true and the result is repaired. Otherwise the caller gets the error of the
                    // repair, not that of this second check, since it tells why the work failed.
                    if (!checkError && firstBool(answer))
                        done(std::nullopt, Result::repaired);
                    else
                        done(error, Result::notRepaired);
                });
        });
}

#include "moc_UDisks2Repairs.cpp"
