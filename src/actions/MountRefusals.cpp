#include "actions/MountRefusals.h"

#include "actions/ActionsLog.h"
#include "disks/DiskManager.h"
#include "disks/VolumeTrouble.h"

MountRefusals::MountRefusals(DiskManager& disks, Ask ask, QObject* parent)
    : QObject(parent), m_disks(disks), m_ask(std::move(ask))
{
    connect(&disks, &DiskManager::drivesChanged, this, &MountRefusals::forgetUnplugged);
}

bool MountRefusals::handle(const Drive& drive, bool ask)
{
    const std::optional<DiskError> error = m_disks.mountError(drive.id);
    if (!error || !VolumeTrouble::refusalWords(*error, drive.name))
        return false;
    if (ask)
        say(drive, *error);
    return true;
}

void MountRefusals::policyMountFailed(const Drive& drive, const DiskError& error)
{
    if (!VolumeTrouble::refusalWords(error, drive.name))
        return;
    if (error.kind == DiskError::Kind::unsupported && m_toldUnsupported.contains(drive.id))
        return;
    say(drive, error);
}

void MountRefusals::say(const Drive& drive, const DiskError& error)
{
    const VolumeTrouble::Words words = *VolumeTrouble::refusalWords(error, drive.name);
    // The system's own text stays below the words: it is what a search starts from.
    const QString info =
        error.text.trimmed().isEmpty()
            ? words.body
            : words.body + QStringLiteral("\n\nThe system said: ") + error.text.trimmed();
    if (error.kind == DiskError::Kind::unsupported) {
        m_toldUnsupported.insert(drive.id);
        m_ask(words.title, info, {});
        return;
    }
    // Cancel last: a script waiting for the outcome, and a closed window, take it.
    const int answer = m_ask(words.title, info, {{openReadOnly}, {QStringLiteral("Cancel")}});
    if (answer != 0)
        return;
    qCInfo(lcActions).noquote() << "Opening" << drive.name << "read-only after:" << error.text;
    m_disks.mount(
        drive,
        [this, name = drive.name](bool success, std::optional<QString> message) {
            if (!success && message)
                m_ask(QStringLiteral("Couldn't open \u201c%1\u201d read-only").arg(name), *message,
                      {});
        },
        DiskManager::Access::readOnly);
}

void MountRefusals::forgetUnplugged()
{
    // Told once per plug-in: a drive gone from the list is told again when it comes back.
    QSet<QString> present;
    for (const Drive& drive : m_disks.drives())
        present.insert(drive.id);
    m_toldUnsupported.intersect(present);
}

#include "moc_MountRefusals.cpp"
