/*
 * Turns the engine's snapshot into display rows. rows walks a name-sorted copy of the remembered
 * drives, looks each one up among the drives present and, for a connected one, asks for its Avid
 * state and stable path; subtitle then joins the parts into the second line. Names and paths from
 * outside go through DisplayName::oneLine before they are joined.
 */
#include "settings/DriveRows.h"

#include "platform/ByteCount.h"
#include "platform/DisplayName.h"
#include "platform/NameOrder.h"
#include "state/EngineSnapshot.h"

#include <QRegularExpression>

namespace
{

const QString separator = QStringLiteral(" \u00B7 ");

QString avidText(const std::optional<AvidMedia::State>& avid)
{
    if (!avid)
        return {};
    switch (avid->kind()) {
    case AvidMedia::State::Kind::active:
        return separator + QStringLiteral("Avid media active");
    case AvidMedia::State::Kind::conflict:
        return separator + QStringLiteral("Avid: both active and renamed folders!");
    case AvidMedia::State::Kind::inactive:
        return separator +
               QStringLiteral("Avid media off (%1)").arg(DisplayName::oneLine(avid->name()));
    case AvidMedia::State::Kind::none:
        return {};
    }
    // Reached for a value outside the enumerators, since the switch has no default case.
    return {};
}

// Qt knows no medium date style: the long one without its weekday and with short month names
// gives the abbreviated date each locale writes ("Mar 1, 2025", "1 Mar 2025", "1. März 2025").
QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Matches the full weekday name and what follows it up to the next date letter or quote, so
    // its comma and blank go too: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" and, after the next
    // replacement, "MMM d, yyyy". Stopping at a quote keeps quoted words of the format whole.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMyG']*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

namespace DriveRows
{

QString lastSeenText(const QDateTime& lastSeen, const QLocale& locale, const QTimeZone& zone)
{
    // Converted before it is split, because the zone can change the date as well as the time:
    // 23:30 UTC on March 1 is 00:30 on March 2 one hour east.
    const QDateTime local = lastSeen.toTimeZone(zone);
    return QStringLiteral("Last seen %1, %2")
        .arg(locale.toString(local.date(), abbreviatedDateFormat(locale)),
             locale.toString(local.time(), QLocale::ShortFormat));
}

QString subtitle(const KnownDrive& known, const AppConfig& config,
                 const std::optional<Drive>& present, const std::optional<AvidMedia::State>& avid,
                 const QLocale& locale, const QTimeZone& zone,
                 const std::optional<QString>& stablePath, const QString& home,
                 bool passphraseRemembered)
{
    // Up to the state each part ends with a separator, as some state text always follows; the
    // parts after the state are optional and bring their own separator in front, so the line never
    // ends in one.
    QString text = ByteCount::text(known.size) + separator;
    // Only a present drive tells; one whose passphrase is in the keyring was encrypted when seen.
    if ((present && present->encrypted) || passphraseRemembered)
        text += QStringLiteral("Encrypted") + separator;
    // The order matters: absence is ruled out first because the later branches read `present`, and
    // a locked drive is reported as locked before the mount test could call it merely not mounted.
    if (!present)
        text += lastSeenText(known.lastSeen, locale, zone);
    else if (present->locked)
        text += QStringLiteral("Connected, locked");
    else if (!present->isMounted())
        text += QStringLiteral("Connected, not mounted");
    else
        text +=
            (present->readOnly ? QStringLiteral("Mounted read-only") : QStringLiteral("Mounted")) +
            avidText(avid);
    // The drive's own health check, as the disk service last read it.
    if (present && present->health == Drive::Health::failing)
        text += separator + QStringLiteral("Failing: copy its media off");
    else if (present && present->health == Drive::Health::badSectors)
        text += separator + QStringLiteral("Has bad sectors");
    if (present && present->isMounted() && stablePath)
        text += separator + shownPath(*stablePath, home);

    QStringList projects;
    for (const Project& project : config.projects)
        if (project.driveIDs.contains(known.id))
            projects.append(DisplayName::oneLine(project.name));
    if (!projects.isEmpty())
        text += separator + projects.join(QStringLiteral(", "));
    return text;
}

QString shownPath(const QString& path, const QString& home)
{
    const QString root = QDir::cleanPath(home);
    QString shown = path;
    // The slash keeps sibling folders apart: with home "/home/ann", "/home/ann/Volumes/A" becomes
    // "~/Volumes/A", but "/home/anna/A" stays as it is. cleanPath has already dropped a trailing
    // slash from the home folder, and a home of "/" is not shortened.
    if (root != u"/" && (path == root || path.startsWith(root + u'/')))
        shown = u'~' + path.mid(root.size());
    return DisplayName::oneLine(shown);
}

QList<DriveRow> rows(const EngineSnapshot& state, const QLocale& locale, const QTimeZone& zone)
{
    const AppConfig& config = state.config;
    // A copy is sorted, so the stored order in the configuration does not change.
    QList<KnownDrive> sorted = config.knownDrives;
    NameOrder::sort(sorted, &KnownDrive::name);

    QList<DriveRow> rows;
    for (const KnownDrive& known : sorted) {
        const std::optional<Drive> present = state.drive(known.id);
        // state.avid may be unset, so it is tested before the call. An unmounted drive is asked
        // about too, but subtitle uses the answer in its mounted branch alone.
        const std::optional<AvidMedia::State> avid =
            present && state.avid ? state.avid(*present) : std::nullopt;
        DriveRow row;
        row.id = known.id;
        row.name = DisplayName::oneLine(known.name);
        row.passphraseRemembered = state.rememberedPassphrases.contains(known.id);
        row.subtitle = subtitle(known, config, present, avid, locale, zone,
                                present ? state.stablePathOf(known.id) : std::nullopt,
                                QDir::homePath(), row.passphraseRemembered);
        row.present = present.has_value();
        row.mounted = present && present->isMounted();
        row.policy = known.policy;
        row.avid = known.avid.value_or(AvidPolicy::leave);
        row.indexing = known.spotlight.value_or(SpotlightPolicy::leave);
        rows.append(row);
    }
    return rows;
}

} // namespace DriveRows
