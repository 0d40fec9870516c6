/*
 * Reads, writes and lists drive templates. Parsing is all or nothing: the small readers return
 * false or none on the first wrong value, and fromJson then drops the whole template. loadAll ties
 * the rest together: it puts the default template into the user's folder if needed, reads the
 * files there, adds studio templates with new names and sorts the result. expanded and
 * folderInsideVolume are applied later, when a template is used, so a loaded template still holds
 * its names and folder entries as written.
 */
#include "setup/DriveTemplate.h"

#include "config/ConfigStore.h"
#include "platform/NameOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace
{

const QString placeholder = QStringLiteral("{PROJECT}");

// Templates are a few kilobytes. The listing runs on the main thread, so a huge file dropped
// into the folder by mistake is not read at all rather than freezing the window.
constexpr qint64 maxTemplateBytes = 4 * 1024 * 1024;

// Optional keys: absent or null leaves the field unset; any other value must have the right
// type, or the whole file is unreadable.
bool present(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return !value.isUndefined() && !value.isNull();
}

// The result says whether the file is still acceptable, not whether a value was found: a missing
// key returns true and leaves the target unset.
bool readText(const QJsonObject& object, const char* key, std::optional<QString>& target)
{
    if (!present(object, key))
        return true;
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isString())
        return false;
    target = value.toString();
    return true;
}

// Goes through readText, so a number or list is refused there; a string that names no policy gives
// an empty target and is refused here.
template <typename E>
bool readPolicy(const QJsonObject& object, const char* key, std::optional<E>& target)
{
    std::optional<QString> raw;
    if (!readText(object, key, raw))
        return false;
    if (!raw)
        return true;
    target = fromRawValue<E>(*raw);
    return target.has_value();
}

// The target is set only after every entry has proved to be a string. An empty array sets an empty
// list, which is not the same as a missing key: volumeJson writes the first back as [] and leaves
// the second out.
bool readFolders(const QJsonObject& object, std::optional<QStringList>& target)
{
    if (!present(object, "folders"))
        return true;
    const QJsonValue value = object.value(QLatin1StringView("folders"));
    if (!value.isArray())
        return false;
    QStringList folders;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isString())
            return false;
        folders.append(entry.toString());
    }
    target = folders;
    return true;
}

// Only the name is required. The quota and reserve are checked for being strings, not for being
// sizes, so bad size text gets through here.
std::optional<DriveTemplate::Volume> readVolume(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(QLatin1StringView("name"));
    if (!name.isString())
        return std::nullopt;
    DriveTemplate::Volume volume;
    volume.name = name.toString();
    if (!readPolicy(object, "avid", volume.avid) ||
        !readPolicy(object, "spotlight", volume.spotlight) ||
        !readFolders(object, volume.folders) || !readText(object, "quota", volume.quota) ||
        !readText(object, "reserve", volume.reserve))
        return std::nullopt;
    return volume;
}

// The counterpart of readVolume: a key added to one belongs in the other too, or it is lost when a
// template is written and read again.
QJsonObject volumeJson(const DriveTemplate::Volume& volume)
{
    QJsonObject object{{QStringLiteral("name"), volume.name}};
    if (volume.avid)
        object.insert(QStringLiteral("avid"), rawValue(*volume.avid));
    if (volume.spotlight)
        object.insert(QStringLiteral("spotlight"), rawValue(*volume.spotlight));
    if (volume.folders)
        object.insert(QStringLiteral("folders"), QJsonArray::fromStringList(*volume.folders));
    if (volume.quota)
        object.insert(QStringLiteral("quota"), *volume.quota);
    if (volume.reserve)
        object.insert(QStringLiteral("reserve"), *volume.reserve);
    return object;
}

bool isTemplateFile(const QString& fileName)
{
    // Exactly "json": a file called "x.JSON" is neither loaded nor counted.
    return QFileInfo(fileName).suffix() == QLatin1StringView("json");
}

// Directories and special files are listed as well; it is readFile that turns away whatever is not
// a regular file.
QStringList entries(const QString& folder)
{
    // Sorted by file name so that templates with equal names keep one order from run to run.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<DriveTemplate> readFile(const QString& path)
{
    // Only regular files: opening a FIFO named "x.json" would wait for a writer forever.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxTemplateBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size was checked before the file was opened and the file may have grown since, so the
    // read has its own bound: at most 4,194,305 bytes.
    return DriveTemplate::fromJson(file.read(maxTemplateBytes + 1));
}

} // namespace

// Changes a copy, so the template can be expanded again for another project: with "Pilot",
// "{PROJECT}_GFX" becomes "Pilot_GFX". The inserted text is not searched again, so a project whose
// own name holds the placeholder does not loop.
QList<DriveTemplate::Volume> DriveTemplate::expanded(const QString& project) const
{
    QList<Volume> result = volumes;
    for (Volume& volume : result)
        volume.name.replace(placeholder, project);
    return result;
}

std::optional<DriveTemplate> DriveTemplate::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QLatin1StringView("name"));
    const QJsonValue scheme = object.value(QLatin1StringView("scheme"));
    const QJsonValue volumes = object.value(QLatin1StringView("volumes"));
    const QJsonValue createProject = object.value(QLatin1StringView("createProject"));
    // All four keys are required. The scheme is any string at this point, and an empty volumes
    // array passes; SetupRun::start refuses a template without volumes.
    if (!name.isString() || !scheme.isString() || !volumes.isArray() || !createProject.isBool())
        return std::nullopt;

    DriveTemplate result;
    result.name = name.toString();
    result.scheme = scheme.toString();
    result.createProject = createProject.toBool();
    for (const QJsonValue& entry : volumes.toArray()) {
        std::optional<Volume> volume = readVolume(entry);
        // One bad volume rejects the template. Leaving just that volume out would erase a disk and
        // build something other than what the file describes.
        if (!volume)
            return std::nullopt;
        result.volumes.append(*volume);
    }
    return result;
}

QByteArray DriveTemplate::toJson() const
{
    QJsonArray list;
    for (const Volume& volume : volumes)
        list.append(volumeJson(volume));
    const QJsonObject object{{QStringLiteral("name"), name},
                             {QStringLiteral("scheme"), scheme},
                             {QStringLiteral("volumes"), list},
                             {QStringLiteral("createProject"), createProject}};
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The path is worked out and the folder created by the first call only; a folder deleted later in
// the same process is not made again here.
QString DriveTemplate::folder()
{
    static const QString path = [] {
        const QString folder = ConfigStore::defaultFolder() + QStringLiteral("/Templates");
        QDir().mkpath(folder);
        return folder;
    }();
    return path;
}

QStringList DriveTemplate::studioFolders()
{
    QStringList folders;
    for (const QString& folder : ConfigStore::studioFolders())
        folders.append(folder + QStringLiteral("/Templates"));
    return folders;
}

// Built once, at the first call. Six volumes are active and "_ARCHIVAL" is inactive; only "_GFX"
// gets folders, and the others leave the field unset so that toJson writes no "folders" key for
// them.
const DriveTemplate& DriveTemplate::defaultTemplate()
{
    static const DriveTemplate value = [] {
        const auto volume = [](const char* suffix, AvidPolicy avid, QStringList folders = {}) {
            Volume v;
            v.name = placeholder + QLatin1StringView(suffix);
            v.avid = avid;
            v.spotlight = SpotlightPolicy::off;
            if (!folders.isEmpty())
                v.folders = folders;
            return v;
        };
        DriveTemplate t;
        t.name = QStringLiteral("Avid project SSD (multi-volume)");
        t.scheme = QStringLiteral("APFS");
        t.createProject = true;
        t.volumes = {
            volume("_MEDIA", AvidPolicy::active),
            volume("_GFX", AvidPolicy::active, {"AE", "Stills", "Exports"}),
            volume("_SFX", AvidPolicy::active),
            volume("_MUSIC", AvidPolicy::active),
            volume("_VO", AvidPolicy::active),
            volume("_RENDER", AvidPolicy::active),
            volume("_ARCHIVAL", AvidPolicy::inactive),
        };
        return t;
    }();
    return value;
}

// Goes by file names alone: a .json file that cannot be parsed still counts, so the default is not
// added beside a user's broken template.
void DriveTemplate::installDefaultIfEmpty(const QString& folder)
{
    const QStringList names = entries(folder);
    if (std::any_of(names.cbegin(), names.cend(), isTemplateFile))
        return;
    // A failed write leaves the folder empty; the picker then simply offers nothing.
    QSaveFile file(QDir(folder).filePath(QLatin1StringView(defaultFileName)));
    const QByteArray bytes = defaultTemplate().toJson();
    // QSaveFile puts the file in place only at commit(). After a short write it is dropped, and no
    // half-written template is left for the listing.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

// The user's templates are all kept, even two with the same name. Studio templates must have a
// name not seen so far, so the order of studioFolders decides which of two studio files wins.
QList<DriveTemplate> DriveTemplate::loadAll(const QString& folder, const QStringList& studioFolders)
{
    installDefaultIfEmpty(folder);
    QList<DriveTemplate> result;
    const QDir dir(folder);
    for (const QString& name : entries(folder)) {
        if (!isTemplateFile(name))
            continue;
        if (std::optional<DriveTemplate> loaded = readFile(dir.filePath(name)))
            result.append(std::move(*loaded));
    }
    for (const QString& studio : studioFolders) {
        QList<DriveTemplate> more;
        const QDir studioDir(studio);
        for (const QString& name : entries(studio)) {
            if (!isTemplateFile(name))
                continue;
            std::optional<DriveTemplate> loaded = readFile(studioDir.filePath(name));
            // Looks into the loaded template, so it may only be called once that is known to be
            // there; the condition below tests it first.
            const auto taken = [&loaded](const DriveTemplate& known) {
                return known.name == loaded->name;
            };
            // Comparing with both lists also drops a second file of the same name within one
            // studio folder: the first by file name stays.
            if (loaded && std::none_of(result.cbegin(), result.cend(), taken) &&
                std::none_of(more.cbegin(), more.cend(), taken))
                more.append(std::move(*loaded));
        }
        result.append(more);
    }
    NameOrder::sort(result, &DriveTemplate::name);
    return result;
}

// "./AE//Renders/" splits into ".", "AE" and "Renders" and gives "AE/Renders". Any ".." is
// refused, even in "AE/../Stills", which would end up inside. An entry of nothing but "." steps
// gives an empty path, not none.
std::optional<QString> DriveTemplate::folderInsideVolume(const QString& entry)
{
    if (entry.startsWith(u'/') || entry.contains(QChar(u'\0')))
        return std::nullopt;
    QStringList steps;
    for (const QString& step : entry.split(u'/', Qt::SkipEmptyParts)) {
        if (step == QLatin1StringView(".."))
            return std::nullopt;
        if (step != QLatin1StringView("."))
            steps.append(step);
    }
    return steps.join(u'/');
}
