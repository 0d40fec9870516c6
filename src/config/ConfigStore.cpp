#include "config/ConfigStore.h"

#include "config/ConfigCodec.h"
#include "config/ConfigLog.h"
#include "platform/Scheduler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <sys/stat.h>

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
    : ConfigStore(folder, QStringList(), scheduler, parent)
{
}

ConfigStore::ConfigStore(const QString& folder, const QStringList& studioFolders,
                         Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler),
      m_filePath(QDir(folder).filePath(QStringLiteral("config.json")))
{
    // A folder that cannot be made shows up as a write failure at the first change.
    QDir().mkpath(folder);
    loadStudio(studioFolders);
    load();
    ConfigMerge::Merged merged = ConfigMerge::merge(m_studio, m_user);
    for (const QString& note : merged.notes)
        qCWarning(lcConfig).noquote() << note;
    m_config = std::move(merged.config);
    m_origin = std::move(merged.origin);
}

QString ConfigStore::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Berthline");
}

QStringList ConfigStore::studioFolders()
{
    QStringList bases = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (bases.isEmpty())
        bases = {QStringLiteral("/etc/xdg")};
    QStringList folders;
    for (const QString& base : bases) {
        if (!QDir::isRelativePath(base))
            folders.append(QDir::cleanPath(base) + QStringLiteral("/Berthline"));
    }
    folders.removeDuplicates();
    return folders;
}

// A studio file is the administrator's, often in /etc: one that cannot be used is left exactly
// where and as it is, and ignored with one line in the log.
void ConfigStore::loadStudio(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("config.json"));
        QFile file(path);
        if (!file.exists())
            continue;
        QString error;
        std::optional<ConfigLayer> layer;
        // Only a regular file: opening a FIFO would wait for a writer, at start, forever.
        if (!QFileInfo(path).isFile())
            error = QStringLiteral("not a regular file");
        else if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else
            layer = ConfigCodec::decodeLayer(file.readAll(), ConfigCodec::Layer::studio, &error);
        if (!layer) {
            qCWarning(lcConfig).noquote()
                << QStringLiteral("The studio configuration file %1 is ignored: %2")
                       .arg(path, error);
            continue;
        }
        qCInfo(lcConfig).noquote() << QStringLiteral("Studio configuration read from %1").arg(path);
        m_studio.append({path, std::move(*layer)});
    }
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
    if (std::optional<ConfigLayer> decoded =
            ConfigCodec::decodeLayer(file.readAll(), ConfigCodec::Layer::user, &error))
        m_user = std::move(*decoded);
    else
        m_unreadableReason = error;
}

void ConfigStore::setConfig(const AppConfig& config)
{
    if (config == m_config)
        return;
    ConfigLayer user = ConfigMerge::userLayer(m_studio, m_user, config);
    AppConfig merged = ConfigMerge::merge(m_studio, user).config;
    if (merged == m_config)
        return; // only locked settings were touched
    m_user = std::move(user);
    m_config = std::move(merged);
    save();
    Q_EMIT configChanged(m_config);
}

void ConfigStore::save()
{
    if (!m_unreadableReason.isEmpty() && !keepUnreadableFile())
        return;
    // Not at creation: a start that loses the race to be the one instance builds a store too,
    // and must not take away the running instance's write in progress.
    if (m_writes == 0)
        removeLeftoverTemporaries();
    const QByteArray bytes = ConfigCodec::encodeLayer(m_user);
    QSaveFile file(m_filePath);
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    ++m_writes;
    // The configuration in memory stays as assigned; the next change tries again.
    if (!saved)
        qCWarning(lcConfig).noquote()
            << QStringLiteral("Could not save the configuration to %1: %2")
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
        qCWarning(lcConfig).noquote()
            << QStringLiteral("Could not keep the unreadable configuration file %1 as %2 (%3); "
                              "the changed configuration is not saved so that it is not lost")
                   .arg(m_filePath, keptPath, file.errorString());
        return false;
    }
    qCWarning(lcConfig).noquote()
        << QStringLiteral("The configuration file %1 could not be read at start (%2), so "
                          "the defaults were used. It is kept as %3; the current "
                          "configuration is saved in its place.")
               .arg(m_filePath, m_unreadableReason, keptPath);
    m_unreadableReason.clear();
    return true;
}

namespace
{
// The six random letters of a temporary's name, as opposed to a name somebody gave a copy by
// hand ("backup", "OLDONE", "Before"): a word in one case, or capitalised, is left alone. The
// rare temporary that happens to look like a word stays behind, which costs nothing.
bool looksRandom(QStringView letters)
{
    const auto lower = [](QChar c) { return c.isLower(); };
    const auto upper = [](QChar c) { return c.isUpper(); };
    const QStringView rest = letters.mid(1);
    if (std::all_of(letters.begin(), letters.end(), lower))
        return false;
    if (std::all_of(letters.begin(), letters.end(), upper))
        return false;
    if (upper(letters.front()) && std::all_of(rest.begin(), rest.end(), lower))
        return false;
    return true;
}
} // namespace

// A write replaces the file through a temporary "config.json.XXXXXX" (six random letters) beside
// it; a process killed between making that name and renaming it over the file leaves it behind.
// Only names of that shape go, only plain files, and never the live file under another name.
void ConfigStore::removeLeftoverTemporaries()
{
    const QFileInfo live(m_filePath);
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(live.fileName()) + QStringLiteral("\\.[A-Za-z]{6}")));
    const QDir folder = live.dir();
    struct stat liveStatus = {};
    const bool liveExists = ::stat(QFile::encodeName(m_filePath).constData(), &liveStatus) == 0;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!temporary.match(entry.fileName()).hasMatch() ||
            !looksRandom(QStringView(entry.fileName()).right(6)) || entry.isSymLink() ||
            !entry.isFile())
            continue;
        struct stat status = {};
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &status) != 0 ||
            (liveExists && status.st_dev == liveStatus.st_dev &&
             status.st_ino == liveStatus.st_ino))
            continue;
        if (QFile::remove(entry.filePath()))
            qCInfo(lcConfig).noquote() << QStringLiteral("Removed %1, left by an interrupted "
                                                         "write of the configuration")
                                              .arg(entry.filePath());
    }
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

void ConfigStore::noteSeen(const QList<Sighting>& sightings)
{
    const QDateTime now = wholeSeconds(m_scheduler.now());
    AppConfig next = m_config;
    for (const Sighting& seen : sightings) {
        const auto known =
            std::find_if(next.knownDrives.begin(), next.knownDrives.end(),
                         [&seen](const KnownDrive& drive) { return drive.id == seen.id; });
        if (known == next.knownDrives.end()) {
            next.knownDrives.append(KnownDrive{seen.id, seen.name, seen.size, now, {}, {}, {}});
            continue;
        }
        if (known->name == seen.name && known->size == seen.size &&
            known->lastSeen.secsTo(now) <= sightingRefreshSeconds)
            continue;
        known->name = seen.name;
        known->size = seen.size;
        known->lastSeen = now;
    }
    setConfig(next);
}

// Looks the drive up again each time: an observer of the previous change may have edited the list.
#include "moc_ConfigStore.cpp"
