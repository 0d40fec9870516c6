/*
 * Keeps the Volumes folder in step with the configuration and the drives, and answers where a
 * drive's link is. update() turns both into a request that can be compared with the last one, and
 * runNext() hands it to LinkFolder::reconcile() in the background, one run at a time. Requests
 * that come during a run replace one another in m_pending, so just the newest is done next.
 * finished() takes in the links, reports a new problem and starts what is pending.
 */
#include "volumes/VolumesFolder.h"

#include "platform/Background.h"
#include "platform/Notifier.h"
#include "volumes/VolumesLog.h"
#include "volumes/VolumesState.h"

#include <QDir>
#include <QUrl>

VolumesFolder::VolumesFolder(Background& background, Notifier& notifier, const QString& stateFolder,
                             QObject* parent)
    : QObject(parent), m_background(background), m_notifier(notifier),
      m_stateFile(VolumesState::fileIn(stateFolder))
{
}

QString VolumesFolder::defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/Volumes");
}

// An empty result means that the folder is off. "~/Disks" becomes the home path plus "/Disks";
// "~other/x" is not expanded, and LinkFolder::makeFolder() then refuses it as not absolute.
QString VolumesFolder::folderOf(const AppConfig& config)
{
    if (!config.volumesFolderOn)
        return {};
    if (config.volumesFolder.isEmpty())
        return defaultFolder();
    QString folder = config.volumesFolder;
    if (folder == u"~" || folder.startsWith(QStringLiteral("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return QDir::cleanPath(folder);
}

LinkFolder::Request VolumesFolder::requestFor(const AppConfig& config, const QList<Drive>& drives,
                                              const QString& stateFile)
{
    LinkFolder::Request request;
    request.stateFile = stateFile;
    request.folder = folderOf(config);

    // First seen first: known drives are recorded in the order they were first seen, shares in
    // the order they were added.
    QStringList order;
    QHash<QString, QString> knownName;
    for (const KnownDrive& known : config.knownDrives) {
        order.append(known.id);
        knownName.insert(known.id, known.name);
    }
    for (const NetworkShare& share : config.shares) {
        order.append(share.driveID());
        knownName.insert(share.driveID(), share.name);
    }
    request.known = order;

    QList<Drive> mounted;
    for (const Drive& drive : drives)
        if (drive.mountURL && drive.mountURL->isLocalFile())
            mounted.append(drive);
    // The order decides who gets the plain name: of two new drives called "Rushes", the first in
    // this list keeps it and the other becomes "Rushes 2". A drive that is not in the
    // configuration ranks last, and the stable sort leaves such drives in the order given.
    std::stable_sort(mounted.begin(), mounted.end(), [&order](const Drive& a, const Drive& b) {
        const auto rank = [&order](const Drive& drive) {
            const qsizetype index = order.indexOf(drive.id);
            return index < 0 ? order.size() : index;
        };
        return rank(a) < rank(b);
    });
    // The configured name wins over the drive's own. Cleaning the path drops a final slash, so
    // "/media/a/" and "/media/a" give the same target and the link is not remade.
    for (const Drive& drive : std::as_const(mounted))
        request.mounted.append({drive.id,
                                StableNames::sanitised(knownName.value(drive.id, drive.name)),
                                QDir::cleanPath(drive.mountURL->toLocalFile())});
    return request;
}

void VolumesFolder::update(const AppConfig& config, const QList<Drive>& drives)
{
    LinkFolder::Request request = requestFor(config, drives, m_stateFile);
    if (m_running) {
        m_pending = std::move(request);
        return;
    }
    // m_last is empty after a failed run, so an unchanged request gets past this test then.
    if (m_last && *m_last == request)
        return;
    m_pending = std::move(request);
    runNext();
}

void VolumesFolder::runNext()
{
    if (!m_pending)
        return;
    m_last = std::move(m_pending);
    m_pending.reset();
    m_running = true;
    // The worker has its own copy of the request, so it does not depend on m_last while it runs.
    m_background.run<LinkFolder::Outcome>(
        this, Background::Lane::quick,
        [request = *m_last] { return LinkFolder::reconcile(request); },
        [this](const LinkFolder::Outcome& outcome) { finished(outcome); });
}

void VolumesFolder::finished(const LinkFolder::Outcome& outcome)
{
    m_running = false;
    // The same problem is told once for as long as it lasts. A run that succeeds clears m_problem,
    // so the problem is told again if it returns.
    if (!outcome.problem.isEmpty() && outcome.problem != m_problem) {
        qCWarning(lcVolumes) << "Volumes folder:" << outcome.problem;
        m_notifier.notify(QStringLiteral("Volumes folder unavailable"),
                          QStringLiteral("Berthline keeps no stable paths for drives now: %1.")
                              .arg(outcome.problem));
    }
    m_problem = outcome.problem;
    if (!outcome.problem.isEmpty())
        m_last.reset(); // the same request is tried again on the next change
    const bool differs = outcome.paths != m_paths;
    m_paths = outcome.paths;
    // When the requests went A, B, A during a run of A, the pending one has just been done and is
    // dropped. After a failure m_last is empty, so the pending one runs.
    if (m_pending && m_last && *m_pending == *m_last)
        m_pending.reset();
    runNext();
    // Sent after m_paths is replaced, so that a slot calling stablePath() gets the new links.
    if (differs)
        Q_EMIT changed();
}

// Answers from the last finished run without looking at the disk. There is no path before the
// first run ends, nor after one in which the folder could not be made.
std::optional<QString> VolumesFolder::stablePath(const QString& driveID) const
{
    const auto found = m_paths.constFind(driveID);
    if (found == m_paths.cend())
        return std::nullopt;
    return *found;
}

#include "moc_VolumesFolder.cpp"
