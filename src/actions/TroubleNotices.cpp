#include "actions/TroubleNotices.h"

#include "disks/DiskManager.h"
#include "disks/DiskService.h"
#include "disks/VolumeSpace.h"
#include "disks/VolumeTrouble.h"
#include "platform/Notifier.h"

TroubleNotices::TroubleNotices(DiskManager& disks, const DiskService& service, VolumeSpace& space,
                               Notifier& notifier, LowSpaceEnabled lowSpaceEnabled, QObject* parent)
    : QObject(parent), m_disks(disks), m_service(service), m_space(space), m_notifier(notifier),
      m_lowSpaceEnabled(std::move(lowSpaceEnabled))
{
}

void TroubleNotices::ejecting(const QStringList& physicalDisks)
{
    for (const QString& disk : physicalDisks)
        m_ejecting.insert(disk);
}

void TroubleNotices::readOnlyChosen(const QString& driveId)
{
    m_toldReadOnly.insert(driveId);
}

void TroubleNotices::drivesChanged()
{
    QHash<QString, Drive> mounted;
    QSet<QString> present;
    QSet<QString> disks;
    for (const Drive& drive : m_disks.drives()) {
        present.insert(drive.id);
        if (drive.physicalDisk)
            disks.insert(*drive.physicalDisk);
        if (drive.kind == Drive::Kind::local && drive.isMounted())
            mounted.insert(drive.id, drive);
        // Plugged in (or present at the start): a failing drive is said before work goes on it.
        if (!m_present.contains(drive.id))
            if (const auto words = VolumeTrouble::healthWords(drive))
                m_notifier.notify(words->title, words->body);
        if (drive.isMounted() && drive.readOnly && !m_toldReadOnly.contains(drive.id)) {
            m_toldReadOnly.insert(drive.id);
            const auto words =
                VolumeTrouble::readOnlyWords(drive.filesystem, drive.writeProtected, drive.name);
            m_notifier.notify(words.title, words.body);
        }
    }
    // Gone while mounted: pulled out, unless this program was putting its disk away, or the
    // disk service itself went (its disks vanish from the list, nobody unplugged them).
    if (m_service.isRunning())
        for (const Drive& was : std::as_const(m_mounted)) {
            if (present.contains(was.id))
                continue;
            if (was.physicalDisk && m_ejecting.contains(*was.physicalDisk))
                continue;
            const auto words = VolumeTrouble::removedWords(was.name);
            m_notifier.notify(words.title, words.body);
        }
    // A disk put away is forgotten once it is gone; plugged in again, it is a new plug-in.
    m_ejecting.intersect(disks);
    m_toldReadOnly.intersect(present);
    m_low.intersect(present);
    m_mounted = mounted;
    m_present = present;
}

void TroubleNotices::spaceChanged()
{
    const bool enabled = m_lowSpaceEnabled ? m_lowSpaceEnabled() : true;
    for (const Drive& drive : m_disks.drives()) {
        if (!drive.mountURL)
            continue;
        const auto space = m_space.space(*drive.mountURL);
        if (!space)
            continue;
        const bool low = VolumeTrouble::isLowOnSpace(*space);
        if (!low) {
            m_low.remove(drive.id);
            continue;
        }
        if (m_low.contains(drive.id))
            continue;
        // Counted as crossed even while the warning is off: turning it on later does not
        // announce every volume that was already full.
        m_low.insert(drive.id);
        if (enabled) {
            const auto words = VolumeTrouble::lowSpaceWords(drive.name, *space);
            m_notifier.notify(words.title, words.body);
        }
    }
}

#include "moc_TroubleNotices.cpp"
