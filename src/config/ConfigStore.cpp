#include "config/ConfigStore.h"

#include "config/ConfigCodec.h"
#include "platform/Scheduler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace
{

constexpr qint64 sightingRefreshSeconds = 60;

// The file keeps whole seconds; keeping the same in memory makes a reload give an equal value.
QDateTime wholeSeconds(const QDateTime& time)
{
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

ConfigStore::ConfigStore(const QString& folder, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler),
      m_filePath(QDir(folder).filePath(QStringLiteral("config.json")))
{
    // A folder that cannot be made shows up as a write failure at the first change.
    QDir().mkpath(folder);
    load();
}

QString ConfigStore::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Berthline");
}

void ConfigStore::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return; // first run: the defaults until something changes
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadableReason = file.errorString();
        return;
    }
    QString error;
    if (std::optional<AppConfig> decoded = ConfigCodec::decode(file.readAll(), &error))
        m_config = std::move(*decoded);
    else
        m_unreadableReason = error;
}

void ConfigStore::setConfig(const AppConfig& config)
{
    if (config == m_config)
        return;
    m_config = config;
    save();
    Q_EMIT configChanged(m_config);
}

void ConfigStore::save()
{
    if (!m_unreadableReason.isEmpty() && !keepUnreadableFile())
        return;
    const QByteArray bytes = ConfigCodec::encode(m_config);
    QSaveFile file(m_filePath);
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    // The configuration in memory stays as assigned; the next change tries again.
    if (!saved)
        qWarning().noquote() << QStringLiteral("Could not save the configuration to %1: %2")
                                    .arg(m_filePath, file.errorString());
}

// Moves the file that could not be read at start out of the way of the first write, under a
// name that says what it is and when, never over an earlier kept file. Returns false when the
// file is still in the way: then it must not be written over.
bool ConfigStore::keepUnreadableFile()
{
    if (!QFileInfo(m_filePath).exists()) {
        m_unreadableReason.clear(); // gone meanwhile: nothing left to lose
        return true;
    }
    const QString stamp =
        m_scheduler.now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = m_filePath + QStringLiteral(".unreadable-") + stamp;
    QString keptPath = base;
    for (int counter = 2; QFileInfo(keptPath).exists() || QFileInfo(keptPath).isSymLink();
         ++counter)
        keptPath = base + u'-' + QString::number(counter);
    QFile file(m_filePath);
    if (!file.rename(keptPath)) {
        qWarning().noquote()
            << QStringLiteral("Could not keep the unreadable configuration file %1 as %2 (%3); "
                              "the changed configuration is not saved so that it is not lost")
                   .arg(m_filePath, keptPath, file.errorString());
        return false;
    }
    qWarning().noquote() << QStringLiteral(
                                "The configuration file %1 could not be read at start (%2), so "
                                "the defaults were used. It is kept as %3; the current "
                                "configuration is saved in its place.")
                                .arg(m_filePath, m_unreadableReason, keptPath);
    m_unreadableReason.clear();
    return true;
}

QString ConfigStore::knownName(const QString& id) const
{
    for (const NetworkShare& share : m_config.shares) {
        if (share.driveID() == id)
            return share.name;
    }
    for (const KnownDrive& drive : m_config.knownDrives) {
        if (drive.id == id)
            return drive.name;
    }
    return QStringLiteral("Unknown drive");
}

void ConfigStore::noteSeen(const QString& id, const QString& name, qint64 size)
{
    const QDateTime now = wholeSeconds(m_scheduler.now());
    const auto known = std::find_if(m_config.knownDrives.cbegin(), m_config.knownDrives.cend(),
                                    [&id](const KnownDrive& drive) { return drive.id == id; });
    if (known == m_config.knownDrives.cend()) {
        AppConfig next = m_config;
        next.knownDrives.append(KnownDrive{id, name, size, now, {}, {}, {}});
        setConfig(next);
        return;
    }
    if (known->name == name && known->size == size &&
        known->lastSeen.secsTo(now) <= sightingRefreshSeconds)
        return;
    // Three separate assignments, each published (and written) only when it alters something.
    changeKnownDrive(id, [&name](KnownDrive& drive) { drive.name = name; });
    changeKnownDrive(id, [size](KnownDrive& drive) { drive.size = size; });
    changeKnownDrive(id, [&now](KnownDrive& drive) { drive.lastSeen = now; });
}

// Looks the drive up again each time: an observer of the previous change may have edited the list.
void ConfigStore::changeKnownDrive(const QString& id,
                                   const std::function<void(KnownDrive&)>& change)
{
    AppConfig next = m_config;
    for (KnownDrive& drive : next.knownDrives) {
        if (drive.id == id) {
            change(drive);
            setConfig(next);
            return;
        }
    }
}

#include "moc_ConfigStore.cpp"
