/*
 * Derives everything the setup sheet displays from a few stored choices and guards the step from
 * those choices to an erasing run. Disk and template are kept as ids and looked up in the latest
 * lists at each query, so a refresh can make a choice invalid without touching it. The setters
 * pass through one gate that checks the phase and then emits `changed()`. `start()` copies what
 * was chosen before it asks the question, then hands the run callbacks that still work once the
 * model is gone. `ended()` moves the phase to failed or finished.
 */
#include "setup/SetupSheetModel.h"

#include "actions/DriveActions.h"
#include "platform/ByteCount.h"
#include "platform/DisplayName.h"
#include "setup/DiskSetup.h"
#include "setup/VolumeLayout.h"

#include <QPointer>

namespace
{
// Expanding a template with the placeholder itself leaves the token standing in the volume names,
// which is what the preview shows while no project name is typed.
const QString placeholder = QStringLiteral("{PROJECT}");
const QString separator = QStringLiteral(" \u00B7 ");
// `outcomeNotice()` picks warnings out of the log by this first character, so a log line that
// starts with anything else, even a blank, stays out of the notification.
const QString warningSign = QStringLiteral("\u26A0");
} // namespace

SetupSheetModel::SetupSheetModel(DiskSetup& setup, DriveActions& actions, QString templateFolder,
                                 QStringList studioTemplateFolders, QObject* parent)
    : QObject(parent), m_setup(setup), m_actions(actions),
      m_templateFolder(std::move(templateFolder)),
      m_studioTemplateFolders(std::move(studioTemplateFolders))
{
}

QString SetupSheetModel::trimmedName(const QString& name)
{
    // Blanks only: a line break is no blank, and the name field cannot hold one anyway.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && blank(name.at(begin)))
        ++begin;
    // For a name of blanks only, `begin` has already reached `end`, so this loop does not run and
    // the result is empty. For " My Film " the bounds become 1 and 8, and the inner blank stays.
    while (end > begin && blank(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

bool SetupSheetModel::inputsReady(bool disk, bool tmpl, const QString& projectName,
                                  const QString& confirmation)
{
    // The confirmation is compared untrimmed and case-sensitively: "erase" or "ERASE " keeps the
    // run disabled.
    return disk && tmpl && !trimmedName(projectName).isEmpty() &&
           confirmation == QLatin1StringView("ERASE");
}

SetupSheetModel::Controls SetupSheetModel::controls(Phase phase, bool inputsReady)
{
    // A failed run opens the form again with its inputs intact, so a retry needs no retyping. A
    // finished one leaves it closed, which also keeps `run` false whatever the inputs are.
    const bool open = phase == Phase::idle || phase == Phase::failed;
    const bool running = phase == Phase::running;
    // The values are matched to the fields of `Controls` by position: form, refresh, close, run,
    // spinner, closeTitle. Reordering the struct would silently swap the flags.
    return {open,     !running,
            !running, open && inputsReady,
            running,  phase == Phase::finished ? QStringLiteral("Done") : QStringLiteral("Cancel")};
}

QString SetupSheetModel::diskLabel(const PhysicalDisk& disk)
{
    return DisplayName::oneLine(disk.model) + separator + ByteCount::text(disk.size) + separator +
           DisplayName::oneLine(disk.id);
}

QString SetupSheetModel::templateLabel(const DriveTemplate& tmpl)
{
    // What will be built here, not the scheme's name on other systems ("APFS").
    return QStringLiteral("%1 (%2)").arg(DisplayName::oneLine(tmpl.name),
                                         VolumeLayout::describe(tmpl.scheme, tmpl.volumes.size()));
}

QStringList SetupSheetModel::willCreate(const DriveTemplate& tmpl, const QString& projectName)
{
    // The names the run will really use: it trims the project name, so the preview does too.
    const QString name = trimmedName(projectName);
    QStringList names;
    if (name.isEmpty()) {
        // Cutting the placeholder would show a cut that the real name will not make.
        for (const DriveTemplate::Volume& volume :
             VolumeLayout::created(tmpl.scheme, tmpl.expanded(placeholder)))
            names.append(DisplayName::oneLine(volume.name));
        return names;
    }
    for (const QString& label : VolumeLayout::labels(tmpl.scheme, tmpl.expanded(name)))
        names.append(DisplayName::oneLine(label));
    return names;
}

std::optional<QString> SetupSheetModel::nameProblem(const DriveTemplate& tmpl,
                                                    const QString& projectName)
{
    const QString name = trimmedName(projectName);
    if (name.isEmpty())
        return std::nullopt;
    return VolumeLayout::labelClash(tmpl.scheme, tmpl.expanded(name));
}

std::pair<QString, QString> SetupSheetModel::outcomeNotice(const PhysicalDisk& disk,
                                                           const QString& project,
                                                           const QStringList& log,
                                                           const std::optional<QString>& message)
{
    const QString what = QStringLiteral("%1 (%2)").arg(DisplayName::oneLine(disk.model),
                                                       DisplayName::oneLine(disk.id));
    if (message)
        return {QStringLiteral("Drive setup failed"), what + QStringLiteral(": ") + *message};
    // Success may still have left a volume out: those lines must not go unseen.
    QStringList body{QStringLiteral("%1 is set up for %2.").arg(what, project)};
    // Only warnings are carried over: a log of five lines with one warning gives a body of two
    // lines, the summary and that warning.
    for (const QString& line : log)
        if (line.startsWith(warningSign))
            body.append(line);
    return {QStringLiteral("Drive setup finished"), body.join(u'\n')};
}

std::optional<PhysicalDisk> SetupSheetModel::disk() const
{
    // The lookup is by id at each call, so a disk missing from the newest list yields none, and
    // that alone disables the run.
    if (m_diskID)
        for (const PhysicalDisk& disk : m_disks)
            if (disk.id == *m_diskID)
                return disk;
    return std::nullopt;
}

std::optional<DriveTemplate> SetupSheetModel::chosenTemplate() const
{
    if (m_templateID)
        for (const DriveTemplate& tmpl : m_templates)
            if (tmpl.name == *m_templateID)
                return tmpl;
    return std::nullopt;
}

SetupSheetModel::Controls SetupSheetModel::controls() const
{
    // The name problem is checked apart from the inputs because it depends on the template as well
    // as the name; without a template it is none, and `inputsReady()` already blocks the run.
    return controls(m_phase, inputsReady(disk().has_value(), chosenTemplate().has_value(),
                                         m_projectName, m_confirmation) &&
                                 !nameProblem());
}

QList<SetupSheetModel::Item> SetupSheetModel::diskItems() const
{
    QList<Item> items{{QStringLiteral("Choose\u2026"), std::nullopt}};
    for (const PhysicalDisk& disk : m_disks)
        items.append({diskLabel(disk), disk.id});
    return items;
}

QList<SetupSheetModel::Item> SetupSheetModel::templateItems() const
{
    QList<Item> items{{QStringLiteral("Choose\u2026"), std::nullopt}};
    for (const DriveTemplate& tmpl : m_templates)
        items.append({templateLabel(tmpl), tmpl.name});
    return items;
}

std::optional<QString> SetupSheetModel::currentContents() const
{
    const std::optional<PhysicalDisk> chosen = disk();
    if (!chosen || chosen->volumes.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const QString& name : chosen->volumes)
        names.append(DisplayName::oneLine(name));
    return QStringLiteral("Currently contains: ") + names.join(QStringLiteral(", "));
}

std::optional<QStringList> SetupSheetModel::willCreate() const
{
    const std::optional<DriveTemplate> tmpl = chosenTemplate();
    if (!tmpl)
        return std::nullopt;
    return willCreate(*tmpl, m_projectName);
}

std::optional<QString> SetupSheetModel::nameProblem() const
{
    const std::optional<DriveTemplate> tmpl = chosenTemplate();
    if (!tmpl)
        return std::nullopt;
    return nameProblem(*tmpl, m_projectName);
}

void SetupSheetModel::setInput(const std::function<void()>& change)
{
    // The check comes before the change is applied, so input arriving during a run alters nothing
    // and emits nothing.
    if (!controls().form)
        return;
    change();
    Q_EMIT changed();
}

void SetupSheetModel::chooseDisk(const std::optional<QString>& id)
{
    setInput([&] { m_diskID = id; });
}

void SetupSheetModel::chooseTemplate(const std::optional<QString>& name)
{
    setInput([&] { m_templateID = name; });
}

void SetupSheetModel::setProjectName(const QString& name)
{
    setInput([&] { m_projectName = name; });
}

void SetupSheetModel::setConfirmation(const QString& text)
{
    setInput([&] { m_confirmation = text; });
}

void SetupSheetModel::reload()
{
    if (!controls().refresh)
        return;
    m_templates = DriveTemplate::loadAll(m_templateFolder, m_studioTemplateFolders);
    // A preselection happens only when no id is set. An id whose template has disappeared is kept,
    // and `chosenTemplate()` then returns none.
    if (!m_templateID && !m_templates.isEmpty())
        m_templateID = m_templates.first().name;
    Q_EMIT changed();

    // The chosen disk id stays: a disk that has gone simply is not offered, and comes back
    // chosen if it returns under that name.
    const int listing = ++m_listing;
    // Answers may arrive late or after the model is gone. If two reloads take numbers 1 and 2, the
    // answer to 1 finds `m_listing` at 2 and is dropped, so it cannot overwrite the newer list.
    m_setup.externalDisks([self = QPointer(this), listing](const QList<PhysicalDisk>& disks) {
        if (!self || listing != self->m_listing)
            return;
        self->m_disks = disks;
        Q_EMIT self->changed();
    });
}

void SetupSheetModel::start()
{
    const std::optional<PhysicalDisk> chosen = disk();
    const std::optional<DriveTemplate> tmpl = chosenTemplate();
    // The two explicit tests protect the dereferences below; `canRun()` adds the phase, the typed
    // confirmation and the name problem.
    if (!chosen || !tmpl || !canRun())
        return;
    const QString name = trimmedName(m_projectName);

    // Guards the members after the question returns: `self` must be tested before `m_phase` is
    // read. The phase is then checked again, since another run may have begun while the question
    // was open.
    const QPointer<SetupSheetModel> self(this);
    const int answer =
        m_actions.ask(QStringLiteral("Erase %1?").arg(DisplayName::oneLine(chosen->model)),
                      QStringLiteral("Everything on %1 (%2) will be lost. This cannot be undone.")
                          .arg(DisplayName::oneLine(chosen->id), ByteCount::text(chosen->size)),
                      {{QStringLiteral("Erase"), true}, {QStringLiteral("Cancel")}});
    // The question waits in a loop of its own, in which the sheet may have gone. The disk list
    // may have been refreshed meanwhile: what the user confirmed is the disk asked about.
    if (!self || answer != 0 || !controls(m_phase, true).run)
        return;

    // The phase changes before the signal and before the run is launched, so listeners see a
    // locked form and a second `start()` is turned away by `canRun()`.
    m_phase = Phase::running;
    m_error.reset();
    m_log.clear();
    Q_EMIT changed();

    // The disk as it was listed and confirmed: the run checks that it is still that disk. The
    // run outlives the sheet if need be, and its outcome is announced then.
    auto lines = std::make_shared<QStringList>();
    // The completion cannot reach `m_actions` through a deleted model, so it holds this pointer
    // directly; the actions object must therefore outlive the run.
    DriveActions* actions = &m_actions;
    m_setup.run(
        *tmpl, name, *chosen,
        [self, lines](const QString& line) {
            // Recorded before the `self` test so that the notification has the full log even when
            // the sheet closed halfway.
            lines->append(line);
            if (!self)
                return;
            self->m_log.append(line);
            Q_EMIT self->changed();
        },
        [self, lines, actions, disk = *chosen, name](const std::optional<QString>& message) {
            // Read before `ended()`, whose signals may lead a listener to hide or delete the
            // model; reading it afterwards could announce an outcome the user had just seen.
            const bool seen = self && self->m_shown;
            if (self)
                self->ended(message);
            if (seen)
                return;
            const auto [title, body] = outcomeNotice(disk, name, *lines, message);
            actions->notify(title, body);
        });
}

void SetupSheetModel::ended(const std::optional<QString>& message)
{
    // Error, phase and log are all settled before either signal goes out, so a listener reads one
    // consistent outcome. On success this also stores none as the error.
    m_error = message;
    m_phase = message ? Phase::failed : Phase::finished;
    if (!message)
        m_log.append(QStringLiteral("Done."));
    Q_EMIT changed();
    Q_EMIT runEnded();
}

#include "moc_SetupSheetModel.cpp"
