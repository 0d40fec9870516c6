/*
 * Brings the links in one folder into line with the mounted drives and returns where each drive's
 * link stands. reconcile() reads the state file, makes the folder, picks out the recorded links
 * that still stand, has StableNames::assign() settle the names, removes the links that no longer
 * fit and then makes the new ones. The state file is written before links are made and brought up
 * to date at the end, so the list on disk covers every link that gets made. Failures go to the
 * log, to Outcome::problem or to both.
 */
#include "volumes/LinkFolder.h"

#include "volumes/VolumesLog.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Uses lstat, so a link counts as an entry even when its target is gone; stat would fail on such a
// link and its name would look free.
bool exists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

namespace LinkFolder
{

// Walks down from the root and makes each missing folder in turn: for /home/a/Volumes it tests
// /home, /home/a and then /home/a/Volumes.
QString makeFolder(const QString& folder)
{
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("it is not an absolute path");
    QString path;
    for (const QString& part : QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray bytes = QFile::encodeName(path);
        struct stat info;
        // stat follows links, so a link to a folder is good enough as a part of the path.
        if (::stat(bytes.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return QStringLiteral("%1 is a file, not a folder").arg(path);
            continue;
        }
        // EEXIST passes because another program may have made the folder since the stat above.
        if (::mkdir(bytes.constData(), 0755) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1 (%2)").arg(path, reason(errno));
    }
    // Making and removing entries needs both write and search permission, which a folder that was
    // already there may not grant.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1 is not writable (%2)").arg(folder, reason(errno));
    return {};
}

// With an empty folder no link is wanted, so the standing ones are removed while state.names stays
// as read: the drives' names are still on record when the folder is turned on again.
Outcome reconcile(const Request& request)
{
    Outcome outcome;
    VolumesState state = VolumesState::read(request.stateFile);
    const VolumesState before = state;

    if (!request.folder.isEmpty()) {
        outcome.problem = makeFolder(request.folder);
        if (!outcome.problem.isEmpty())
            return outcome; // nothing else changes
    }

    // Our links as they stand now; one that someone replaced or removed is not ours any more.
    QHash<QString, VolumesState::Link> ours; // by path
    for (const VolumesState::Link& link : std::as_const(state.links))
        if (VolumesState::stands(link))
            ours.insert(link.path, link);

    QHash<QString, QString> wantedTargets; // path -> target
    QHash<QString, QString> wantedIDs;     // path -> drive id
    if (!request.folder.isEmpty()) {
        const QDir folder(request.folder);
        QList<StableNames::Wanted> wanted;
        for (const Mounted& drive : request.mounted)
            wanted.append({drive.id, drive.base});
        // A link of ours does not make its name taken, or a drive would lose its name to its own
        // link and move from "Rushes" to "Rushes 2".
        const auto taken = [&](const QString& name) {
            const QString path = folder.filePath(name);
            return !ours.contains(path) && exists(path);
        };
        state.names = StableNames::assign(state.names, wanted, request.known, taken);
        for (const Mounted& drive : request.mounted) {
            // state.names also holds drives that are away; only the names of mounted drives become
            // wanted paths.
            for (const StableNames::Assignment& assignment : std::as_const(state.names)) {
                if (assignment.id != drive.id)
                    continue;
                const QString path = folder.filePath(assignment.name);
                wantedTargets.insert(path, drive.target);
                wantedIDs.insert(path, drive.id);
            }
        }
    }

    QList<VolumesState::Link> kept;
    for (const VolumesState::Link& link : std::as_const(ours)) {
        // Path, target and drive id must all agree. When a drive moves from /media/a to /media/b,
        // its link fails this test, is unlinked here and, as its path is then not in standing, is
        // made anew below.
        const auto wanted = wantedTargets.constFind(link.path);
        if (wanted != wantedTargets.cend() && *wanted == link.target &&
            wantedIDs.value(link.path) == link.id) {
            kept.append(link);
            continue;
        }
        if (::unlink(QFile::encodeName(link.path).constData()) != 0) {
            qCWarning(lcVolumes) << "Cannot remove the link" << link.path << ":" << reason(errno);
            kept.append(link); // still ours; tried again next time
            continue;
        }
        qCInfo(lcVolumes) << "Removed the link" << link.path;
    }
    QSet<QString> standing;
    for (const VolumesState::Link& link : std::as_const(kept))
        standing.insert(link.path);
    QList<VolumesState::Link> toMake;
    // A path whose old link could not be removed is in standing too, so no new link is tried on
    // top of it.
    for (auto wanted = wantedTargets.cbegin(); wanted != wantedTargets.cend(); ++wanted)
        if (!standing.contains(wanted.key()))
            toMake.append({wantedIDs.value(wanted.key()), wanted.key(), *wanted});

    VolumesState onDisk = before;
    bool unwritable = false;
    // Returns true when the file already holds this list or has just been written with it. onDisk
    // follows each successful write, so the second call compares with what the first one saved.
    const auto saved = [&](QList<VolumesState::Link> links) {
        // In a steady order, so that the file is rewritten only on a change.
        std::sort(links.begin(), links.end(),
                  [](const VolumesState::Link& a, const VolumesState::Link& b) {
                      return a.path < b.path;
                  });
        state.links = links;
        if (state == onDisk)
            return true;
        if (unwritable)
            return false; // tried once in this run: said once is enough
        QString error;
        if (state.write(request.stateFile, &error)) {
            onDisk = state;
            return true;
        }
        qCWarning(lcVolumes) << "Cannot save" << request.stateFile << ":" << error;
        unwritable = true;
        if (outcome.problem.isEmpty())
            outcome.problem = QStringLiteral("cannot save the list of its links in %1 (%2)")
                                  .arg(request.stateFile, error);
        return false;
    };

    // A link is on the list before it is made: one that the list lost would be someone else's
    // to every later run, and never cleaned up.
    if (!toMake.isEmpty() && !saved(kept + toMake))
        toMake.clear();
    for (const VolumesState::Link& link : std::as_const(toMake)) {
        if (::symlink(QFile::encodeName(link.target).constData(),
                      QFile::encodeName(link.path).constData()) != 0) {
            // Something appeared there since the names were given: it is left alone.
            const QString why = reason(errno);
            qCWarning(lcVolumes) << "Cannot make the link" << link.path << ":" << why;
            if (errno != EEXIST && outcome.problem.isEmpty())
                outcome.problem =
                    QStringLiteral("cannot make links in %1 (%2)").arg(request.folder, why);
            continue;
        }
        qCInfo(lcVolumes) << "Linked" << link.path << "to" << link.target;
        kept.append(link);
    }
    // The first save may have listed links that then could not be made; this one takes them off
    // the list, and writes nothing when all were made. When there was nothing to make, this is the
    // call that records removals and new names.
    saved(kept);
    // A link that is kept only because its removal failed is not reported when its path is now
    // wanted for another drive.
    for (const VolumesState::Link& link : std::as_const(kept))
        if (wantedIDs.value(link.path) == link.id)
            outcome.paths.insert(link.id, link.path);
    return outcome;
}

} // namespace LinkFolder
