#include "disks/DiskManager.h"

#include "config/ConfigStore.h"
#include "platform/NameOrder.h"

#include <QStorageInfo>

const QStringList DiskManager::hiddenNames = {
    QStringLiteral("EFI"),      QStringLiteral("Recovery"),   QStringLiteral("Preboot"),
    QStringLiteral("VM"),       QStringLiteral("Update"),     QStringLiteral("xART"),
    QStringLiteral("Hardware"), QStringLiteral("iSCPreboot"),
};

DiskManager::DiskManager(DiskService& service, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_service(service), m_scheduler(scheduler)
{
}

bool DiskManager::openSession()
{
    if (m_session)
        return false;
    m_session = m_service.connectToService();
    return m_session;
}

bool DiskManager::startListOnly()
{
    if (m_session)
        return true;
    m_listOnly = true;
    connect(&m_service, &DiskService::diskAppeared, this, &DiskManager::diskAppeared);
    return openSession();
}

bool DiskManager::start(ConfigStore& store)
{
    if (m_session)
        return true;
    m_store = &store;
    connect(&m_service, &DiskService::diskAppeared, this, &DiskManager::diskAppeared);
    connect(&m_service, &DiskService::diskDisappeared, this, &DiskManager::diskDisappeared);
    connect(&m_service, &DiskService::diskDescriptionChanged, this,
            &DiskManager::diskDescriptionChanged);
    if (!openSession())
        return false;
    m_scheduler.schedule(initialScanWindow, [this] { m_initialScanDone = true; });
    return true;
}

void DiskManager::diskAppeared(const DiskHandle& disk)
{
    const QString name = m_service.bsdName(disk);
    if (name.isEmpty())
        return;
    m_disks.insert(name, disk);
    if (m_initialScanDone)
        m_appearedAt.insert(name, m_scheduler.now());
    scheduleRefresh();
}

void DiskManager::diskDisappeared(const DiskHandle& disk)
{
    // The name is looked up in the table: the service may already have forgotten the disk.
    const QString name = m_disks.key(disk, m_service.bsdName(disk));
    m_disks.remove(name);
    m_appearedAt.remove(name);
    scheduleRefresh();
}

void DiskManager::diskDescriptionChanged(const DiskHandle& disk)
{
    const QString name = m_service.bsdName(disk);
    if (!name.isEmpty())
        m_disks.insert(name, disk);
    scheduleRefresh();
}

void DiskManager::scheduleRefresh()
{
    if (m_refreshScheduled || m_listOnly)
        return;
    m_refreshScheduled = true;
    m_scheduler.post([this] {
        m_refreshScheduled = false;
        refresh();
    });
}

std::optional<Drive> DiskManager::makeDrive(const DiskHandle& disk) const
{
    const QString bsdName = m_service.bsdName(disk);
    const std::optional<DiskDescription> d = m_service.description(disk);
    if (bsdName.isEmpty() || !d)
        return std::nullopt;
    if (d->volumeMountable != true)
        return std::nullopt;
    if (d->deviceInternal == true)
        return std::nullopt;
    if (d->volumeNetwork == true)
        return std::nullopt;
    if (d->deviceModel && d->deviceModel->contains(QLatin1StringView("Disk Image")))
        return std::nullopt;
    if (d->deviceProtocol && *d->deviceProtocol == QLatin1StringView("Virtual Interface"))
        return std::nullopt;
    if (!d->volumeUUID || d->volumeUUID->isNull())
        return std::nullopt;
    const QString name = d->volumeName.value_or(bsdName);
    if (hiddenNames.contains(name))
        return std::nullopt;

    Drive drive;
    drive.id = d->volumeUUID->toString(QUuid::WithoutBraces).toUpper();
    drive.bsdName = bsdName;
    drive.physicalDisk = m_service.outermostWholeDisk(disk);
    drive.name = name;
    drive.mountURL = d->volumePath;
    drive.size = d->mediaSize.value_or(0);
    drive.kind = Drive::Kind::local;
    return drive;
}

QList<Drive> DiskManager::localDrives() const
{
    QList<Drive> list;
    for (const DiskHandle& disk : m_disks)
        if (auto drive = makeDrive(disk))
            list.append(*drive);
    // The table is a hash: give equal names a fixed order before the stable sort keeps it.
    std::sort(list.begin(), list.end(),
              [](const Drive& a, const Drive& b) { return a.bsdName < b.bsdName; });
    NameOrder::sort(list, [](const Drive& d) { return d.name; });
    return list;
}

void DiskManager::refreshWithoutSaving()
{
    m_drives = localDrives();
    Q_EMIT drivesChanged();
}

void DiskManager::refresh()
{
    QList<Drive> list = localDrives();
    if (m_store)
        for (const Drive& drive : std::as_const(list))
            m_store->noteSeen(drive.id, drive.name, drive.size);
    if (list == m_drives)
        return;
    m_drives = std::move(list);
    Q_EMIT drivesChanged();
}

std::optional<Drive> DiskManager::drive(const QString& id) const
{
    for (const Drive& drive : m_drives)
        if (drive.id == id)
            return drive;
    return std::nullopt;
}

std::optional<DiskManager::Space> DiskManager::space(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QStorageInfo info(url.toLocalFile());
    if (!info.isValid() || !info.isReady() || info.bytesTotal() <= 0)
        return std::nullopt;
    // bytesAvailable is what an unprivileged user may still write: the space that matters.
    return Space{std::max<qint64>(0, info.bytesAvailable()), info.bytesTotal()};
}
