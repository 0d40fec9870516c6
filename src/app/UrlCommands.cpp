/*
 * Works through a queue of URL requests, strictly one at a time. A plain request has its URLs
 * handled in one go; a waited-for one handles a URL, waits until no drive operation is in flight,
 * then takes the next, and finally answers with a status and the captured alert texts. While it
 * runs, m_running holds back the requests queued behind it, so their alerts cannot mix with its
 * own. Nothing leaves the queue before setReady().
 */
#include "app/UrlCommands.h"

#include "actions/DriveActions.h"
#include "app/CapturingAlerts.h"
#include "app/UrlCommand.h"
#include "commands/CommandDispatcher.h"
#include "platform/Scheduler.h"
#include "state/StateFeed.h"

UrlCommands::UrlCommands(DriveActions& actions, const StateFeed& state,
                         const CommandDispatcher& commands, Scheduler& scheduler,
                         CapturingAlerts& alerts, QObject* parent)
    : QObject(parent), m_actions(actions), m_state(state), m_commands(commands),
      m_scheduler(scheduler), m_alerts(alerts)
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
    // The missing callback is what marks a request as plain; next() tells the two kinds apart by
    // it.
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
    if (!request.done) {
        for (const QString& url : std::as_const(request.urls))
            handle(url);
        // Goes on until the queue is empty or a waited-for request has set m_running.
        next();
        return;
    }
    // Set before the first URL is handled, so that a request arriving meanwhile stays in the
    // queue.
    m_running = true;
    m_alerts.beginCapture();
    // Nobody may be at the screen to answer a passphrase window: the script gets a failure.
    m_actions.setPassphrasePrompts(false);
    runWaited(request.urls, succeeded, *request.done);
}

void UrlCommands::runWaited(QStringList urls, int status, Done done)
{
    // The capture, the prompts and m_running are all put back before `done` is called, so a
    // callback that queues another request can start it at once.
    if (urls.isEmpty()) {
        const QStringList alerts = m_alerts.endCapture();
        m_actions.setPassphrasePrompts(true);
        // Alerts turn a success into a failure, but notUnderstood (2) stays as it is.
        if (status == succeeded && !alerts.isEmpty())
            status = failed;
        m_running = false;
        done(status, alerts);
        next();
        return;
    }
    const QString url = urls.takeFirst();
    // A URL that is not understood does not stop the ones after it.
    if (!handle(url))
        status = notUnderstood;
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
            // The watch is the receiver of this one connection, so cutting it leaves other
            // listeners of the signal alone.
            auto* watch = new QObject(this);
            connect(&m_actions, &DriveActions::inFlightChanged, watch, [this, watch, then] {
                if (!m_actions.inFlight().isEmpty())
                    return;
                // Once: a second report before the watch is gone would carry the rest of the
                // request out twice.
                m_actions.disconnect(watch);
                watch->deleteLater();
                // Looks through the queue again instead of calling `then` directly, as another
                // batch may be about to mark its drives.
                whenIdle(then);
            });
        });
    });
}

bool UrlCommands::handle(const QString& url)
{
    // One snapshot gives both the names to decide() and the ids behind decision.index, so the
    // index fits its list.
    const EngineSnapshot state = m_state.snapshot();
    QStringList projects;
    for (const Project& project : state.config.projects)
        projects.append(project.name);
    QList<UrlCommand::DriveEntry> entries;
    for (const Drive& drive : state.drives)
        entries.append({drive.name, drive.isMounted()});

    const UrlCommand::Decision decision = UrlCommand::decide(url, projects, entries);
    const auto project = [&](DriveCommand::Verb verb) {
        return DriveCommand::project(verb, state.config.projects.at(decision.index).id);
    };
    const auto drive = [&](DriveCommand::Verb verb) {
        return DriveCommand::drive(verb, state.drives.at(decision.index).id);
    };
    using Action = UrlCommand::Action;
    using Verb = DriveCommand::Verb;
    DriveCommand command;
    switch (decision.action) {
    case Action::mountAll:
        command = DriveCommand::of(Verb::mountAll);
        break;
    case Action::unmountAll:
        command = DriveCommand::of(Verb::unmountAll);
        break;
    case Action::ejectAll:
        command = DriveCommand::of(Verb::ejectAll);
        break;
    case Action::turnOnProject:
        command = project(Verb::turnOn);
        break;
    case Action::turnOffProject:
        command = project(Verb::turnOff);
        break;
    case Action::toggleProject:
        command = project(Verb::toggleProject);
        break;
    case Action::mountDrive:
        command = drive(Verb::mount);
        break;
    case Action::unmountDrive:
        command = drive(Verb::unmount);
        break;
    case Action::ejectDrive:
        command = drive(Verb::eject);
        break;
    case Action::notFound:
    case Action::unknownCommand:
        m_actions.alert(decision.title, decision.info);
        return false;
    }
    // The dispatcher's answer is dropped: true from here means understood, not carried out.
    m_commands.run(command, CommandOrigin::url);
    return true;
}

#include "moc_UrlCommands.cpp"
