/*
 * Turns the remembered names and links into JSON and back, and checks recorded links against the
 * disk. Reading drops incomplete entries one by one, so a bad entry doesn't cost its neighbours.
 * Both lists are arrays, which keeps their order across a write and a read. The link checks ask
 * the file system at each call, so their answer holds only for that moment.
 */
#include "volumes/VolumesState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A missing key or a value that isn't a string gives an empty string, which the checks in read()
// rely on; an empty base is let through.
QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

QString VolumesState::fileIn(const QString& stateFolder)
{
    return QDir(stateFolder).filePath(QStringLiteral("volumes.json"));
}

VolumesState VolumesState::read(const QString& file)
{
    VolumesState state;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return state;
    // Malformed JSON gives an empty object, so both loops below run zero times.
    const QJsonObject all = QJsonDocument::fromJson(in.readAll()).object();
    for (const QJsonValue& value : all.value(QStringLiteral("names")).toArray()) {
        const QJsonObject entry = value.toObject();
        const StableNames::Assignment assignment{text(entry, "id"), text(entry, "base"),
                                                 text(entry, "name")};
        // A hand-edited name must still be one safe entry of the folder.
        if (!assignment.id.isEmpty() && !assignment.name.isEmpty() &&
            StableNames::sanitised(assignment.name) == assignment.name)
            state.names.append(assignment);
    }
    for (const QJsonValue& value : all.value(QStringLiteral("links")).toArray()) {
        const QJsonObject entry = value.toObject();
        const Link link{text(entry, "id"), text(entry, "path"), text(entry, "target")};
        if (!link.id.isEmpty() && QDir::isAbsolutePath(link.path) && !link.target.isEmpty())
            state.links.append(link);
    }
    return state;
}

bool VolumesState::write(const QString& file, QString* error) const
{
    QJsonArray namesOut;
    for (const StableNames::Assignment& assignment : names)
        namesOut.append(QJsonObject{{QStringLiteral("id"), assignment.id},
                                    {QStringLiteral("base"), assignment.base},
                                    {QStringLiteral("name"), assignment.name}});
    QJsonArray linksOut;
    for (const Link& link : links)
        linksOut.append(QJsonObject{{QStringLiteral("id"), link.id},
                                    {QStringLiteral("path"), link.path},
                                    {QStringLiteral("target"), link.target}});
    const QJsonObject all{{QStringLiteral("names"), namesOut}, {QStringLiteral("links"), linksOut}};

    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // The data goes to a temporary file that replaces the old one only at commit(), so a failed
    // write leaves the previous state readable.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(all).toJson()) < 0 ||
        !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

bool VolumesState::stands(const Link& link)
{
    const QByteArray path = QFile::encodeName(link.path);
    struct stat info;
    // lstat() examines the link itself, so a link whose target is gone can still stand.
    if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    // The spare byte reveals a target that grew after lstat(): for a size of 10 the buffer holds
    // 11, and a length of 11 is refused as possibly cut short.
    QByteArray target(qsizetype(info.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size())
        return false;
    target.truncate(length);
    return target == QFile::encodeName(link.target);
}

std::optional<QString> VolumesState::standingLink(const QString& id, const QString& mountPath) const
{
    // The recorded fields are compared first, so the disk is touched only for a matching entry.
    for (const Link& link : links)
        if (link.id == id && link.target == mountPath && stands(link))
            return link.path;
    return std::nullopt;
}
