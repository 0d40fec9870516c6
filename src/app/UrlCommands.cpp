/*
 * Works through URL requests in order: open() and run() append to one queue, and next() takes the
 * front entry once the object is ready and no waited-for request is under way. A plain request is
 * carried out in one go. A waited-for one goes URL by URL through runWaited(), and whenIdle()
 * holds back each following step until no drive operation is in flight. handle() matches one URL
 * against the current projects and drives and starts the engine action.
 */
#include "app/UrlCommands.h"

#include "actions/DriveActions.h"
#include "app/CapturingAlerts.h"
#include "app/UrlCommand.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "platform/Scheduler.h"

UrlCommands::UrlCommands(DriveActions& actions, DiskManager& disks, ConfigStore& store,
                         Scheduler& scheduler, CapturingAlerts& alerts, QObject* parent)
    : QObject(parent), m_actions(actions), m_disks(disks), m_store(store), m_scheduler(scheduler),
      m_alerts(alerts)
{
}

void UrlCommands::setReady()
{
    if (m_ready)
        return;
    m_ready = true;
    next();
}

void UrlCommands::open(const QStringList& urls)
{
    m_queue.append({urls, std::nullopt});
    next();
}

void UrlCommands::run(const QStringList& urls, Done done)
{
    m_queue.append({urls, std::move(done)});
    next();
}

void UrlCommands::next()
{
    if (!m_ready || m_running || m_queue.isEmpty())
        return;
    Request request = m_queue.takeFirst();
    // Without a callback nobody waits: the URLs are started back to back, and m_running stays
    // false.
    if (!request.done) {
        for (const QString& url : std::as_const(request.urls))
            handle(url);
        next();
        return;
    }
    // Set before the first URL is handled, so an open() or run() that arrives during the waits
    // only joins the queue.
    m_running = true;
    m_alerts.beginCapture();
    runWaited(request.urls, succeeded, *request.done);
}

void UrlCommands::runWaited(QStringList urls, int status, Done done)
{
    if (urls.isEmpty()) {
        const QStringList alerts = m_alerts.endCapture();
        // Alerts turn only a success into a failure. If one URL was not understood and a later one
        // raises an alert, the status stays 2, not 1.
        if (status == succeeded && !alerts.isEmpty())
            status = failed;
        // Cleared before the callback, so a run() made from inside `done` can start at once.
        m_running = false;
        done(status, alerts);
        next();
        return;
    }
    const QString url = urls.takeFirst();
    if (!handle(url))
        status = notUnderstood;
    // The remaining URLs and the status travel in the lambda, so no member holds a half-done
    // request.
    whenIdle([this, urls, status, done] { runWaited(urls, status, done); });
}

void UrlCommands::whenIdle(std::function<void()> then)
{
    // A batch marks its drives through the main queue, and reports after its last request has
    // answered: look twice through the queue before taking an empty map as the end.
    m_scheduler.postFor(this, [this, then] {
        m_scheduler.postFor(this, [this, then] {
            if (m_actions.inFlight().isEmpty()) {
                then();
                return;
            }
            auto* watch = new QObject(this);
            connect(&m_actions, &DriveActions::inFlightChanged, watch, [this, watch, then] {
                if (!m_actions.inFlight().isEmpty())
                    return;
                // Once: a second report before the watch is gone would carry the rest of the
                // request out twice.
                m_actions.disconnect(watch);
                // Not a plain delete, as the lambda running here belongs to a connection with
                // `watch` as its context.
                watch->deleteLater();
                whenIdle(then);
            });
        });
    });
}

bool UrlCommands::handle(const QString& url)
{
    const AppConfig& config = m_store.config();
    QStringList projects;
    for (const Project& project : config.projects)
        projects.append(project.name);
    const QList<Drive> drives = m_disks.drives();
    QList<UrlCommand::DriveEntry> entries;
    // Appended in the order of `drives`, so an index into `entries` is also valid for `drives`
    // below.
    for (const Drive& drive : drives)
        entries.append({drive.name, drive.isMounted()});

    const UrlCommand::Decision decision = UrlCommand::decide(url, projects, entries);
    using Action = UrlCommand::Action;
    switch (decision.action) {
    case Action::mountAll:
        m_actions.mountAll();
        break;
    case Action::unmountAll:
        m_actions.unmountAll();
        break;
    case Action::ejectAll:
        m_actions.ejectBatch(drives);
        break;
    case Action::turnOnProject:
        m_actions.turnOn(config.projects.at(decision.index));
        break;
    case Action::turnOffProject:
        m_actions.turnOff(config.projects.at(decision.index));
        break;
    case Action::toggleProject:
        m_actions.toggle(config.projects.at(decision.index));
        break;
    case Action::mountDrive:
        m_actions.mountBatch({drives.at(decision.index)});
        break;
    case Action::unmountDrive:
        m_actions.unmountBatch({drives.at(decision.index)});
        break;
    case Action::ejectDrive:
        m_actions.eject(drives.at(decision.index));
        break;
    case Action::notFound:
    case Action::unknownCommand:
        m_actions.alert(decision.title, decision.info);
        return false;
    }
    return true;
}

#include "moc_UrlCommands.cpp"
