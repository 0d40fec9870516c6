/*
 * Turns drive names into distinct entry names without touching the disk: what stands there is
 * asked through taken(). sanitised() prepares a base, candidate() numbers it, and assign() settles
 * which names stay before it hands out new ones, so that a newcomer cannot get the name of a drive
 * that is away. assign() uses the bases as they come and does not sanitise them itself.
 */
#include "volumes/StableNames.h"

#include <QHash>
#include <QSet>

namespace
{

bool isControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

} // namespace

namespace StableNames
{

QString sanitised(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const char32_t code : name.toUcs4()) {
        if (isControl(code))
            continue;
        if (code == U'/')
            out += u'-';
        else
            out += QString::fromUcs4(&code, 1);
    }
    // Runs after the slashes are replaced: "../a" is "..-a" by now and ends as "-a".
    qsizetype start = 0;
    while (start < out.size() && (out.at(start) == u'.' || out.at(start).isSpace()))
        ++start;
    out = out.mid(start).trimmed();
    // Cut on a character boundary: a surrogate pair is never split.
    while (out.toUtf8().size() > maxBytes) {
        // The loop goes on until the UTF-8 form fits: 100 characters of three bytes each are cut
        // to 80. Trimming again drops a space that the cut has laid bare at the end.
        out.chop(out.size() >= 2 && out.at(out.size() - 1).isLowSurrogate() ? 2 : 1);
        out = out.trimmed();
    }
    return out.isEmpty() ? QStringLiteral("Drive") : out;
}

QString candidate(const QString& base, int n)
{
    return n <= 1 ? base : base + u' ' + QString::number(n);
}

QList<Assignment> assign(const QList<Assignment>& assignments, const QList<Wanted>& wanted,
                         const QStringList& known,
                         const std::function<bool(const QString& name)>& taken)
{
    QSet<QString> wantedIDs;
    for (const Wanted& drive : wanted)
        wantedIDs.insert(drive.id);
    const QSet<QString> knownIDs(known.cbegin(), known.cend());

    QList<Assignment> result;
    for (const Assignment& assignment : assignments)
        if (knownIDs.contains(assignment.id) || wantedIDs.contains(assignment.id))
            result.append(assignment);

    // These positions stay valid to the end, since result is only appended to or changed in place
    // from here on.
    QHash<QString, qsizetype> indexOf;
    for (qsizetype i = 0; i < result.size(); ++i)
        indexOf.insert(result.at(i).id, i);

    // Names of drives that are not to be renamed now, whether connected or not.
    QSet<QString> held;
    QList<const Wanted*> toName;
    for (const Wanted& drive : wanted) {
        const auto found = indexOf.constFind(drive.id);
        if (found != indexOf.cend()) {
            const Assignment& current = result.at(*found);
            if (current.base == drive.base && !taken(current.name))
                continue;
        }
        toName.append(&drive);
    }
    // The old name of a drive that is to be renamed is not held, so another drive named in this
    // call can get it.
    QSet<QString> renamed;
    for (const Wanted* drive : std::as_const(toName))
        renamed.insert(drive->id);
    for (const Assignment& assignment : std::as_const(result))
        if (!renamed.contains(assignment.id))
            held.insert(assignment.name);

    for (const Wanted* drive : std::as_const(toName)) {
        QString name;
        // With "Rushes" and "Rushes 2" held, a new drive of base "Rushes" gets n = 3. The loop has
        // no upper limit: it ends only when taken() lets a name through.
        for (int n = 1;; ++n) {
            name = candidate(drive->base, n);
            if (!held.contains(name) && !taken(name))
                break;
        }
        held.insert(name);
        const auto found = indexOf.constFind(drive->id);
        if (found != indexOf.cend()) {
            result[*found].base = drive->base;
            result[*found].name = name;
        } else {
            indexOf.insert(drive->id, result.size());
            result.append({drive->id, drive->base, name});
        }
    }
    return result;
}

} // namespace StableNames
