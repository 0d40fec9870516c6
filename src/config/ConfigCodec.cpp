/*
 * Turns the configuration into JSON and back. Reading goes top down from readConfig() through one
 * small reader per record and value type, each given the value and its path in the document; the
 * first fault is thrown as Unreadable and caught in decodeWith(), so a document is taken whole or
 * not at all. Writing mirrors this with one writer per record, and writeConfig() feeds both
 * encode() and encodeLayer(), which then remove keys. A key has to be spelled the same in its
 * reader, its writer and, at the top level, in layerKeys().
 */
#include "config/ConfigCodec.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <limits>

namespace
{

// Thrown inside this file only: the first fault ends the reading wherever it is found, and
// decode() turns it into "unreadable". Nothing escapes the codec.
struct Unreadable {
    // Path of the faulty value, such as "projects[0].name"; empty when the document itself is at
    // fault.
    QString where;
    QString what;
};

// Being noreturn, it lets a reader check first and then use the value as if it were valid.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw Unreadable{where, what};
}

// "projects[0]" and "name" give "projects[0].name"; at the top level the key stands alone, without
// a leading dot.
QString childPath(const QString& where, const QString& key)
{
    return where.isEmpty() ? key : where + u'.' + key;
}

// One JSON object of the document, read key by key.
class Fields
{
public:
    // Refuses a value that is not an object, so the lookups below always work on a real one.
    Fields(const QJsonValue& value, const QString& where) : m_where(where)
    {
        if (!value.isObject())
            fail(where, "not an object");
        m_object = value.toObject();
    }

    // A key the record cannot do without.
    template <typename Read> auto require(const QString& key, Read read) const
    {
        // Only an absent key is "missing". A null is passed on to the reader, which refuses it by
        // type, for example as "not a string".
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            fail(childPath(m_where, key), "missing");
        return read(value, childPath(m_where, key));
    }

    // A key that may be left out: `target` keeps its default then. A null counts as left out,
    // as hand-written files use it to mean "none".
    template <typename T, typename Read> void read(const QString& key, T& target, Read read) const
    {
        // Only absence is forgiven: a value of the wrong type still ends the whole reading instead
        // of leaving the default.
        const QJsonValue value = m_object.value(key);
        if (!value.isUndefined() && !value.isNull())
            target = read(value, childPath(m_where, key));
    }

private:
    QJsonObject m_object;
    QString m_where;
};

QString readString(const QJsonValue& value, const QString& where)
{
    if (!value.isString())
        fail(where, "not a string");
    return value.toString();
}

bool readBool(const QJsonValue& value, const QString& where)
{
    if (!value.isBool())
        fail(where, "not true or false");
    return value.toBool();
}

// The parser keeps a number as an exact integer when it has no fraction and fits 64 bits; any
// other number has a fraction or would lose digits, so it is refused rather than rounded.
qint64 readInteger(const QJsonValue& value, const QString& where, qint64 min, qint64 max)
{
    // QJsonValue has a single number type, while QCborValue keeps integers and doubles apart. So 5
    // passes, 5.5 is "not a whole number in range" and "5" is "not a number".
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (!number.isInteger())
        fail(where, value.isDouble() ? "not a whole number in range" : "not a number");
    const qint64 result = number.toInteger();
    if (result < min || result > max)
        fail(where, "out of range");
    return result;
}

qint64 readInt64(const QJsonValue& value, const QString& where)
{
    return readInteger(value, where, std::numeric_limits<qint64>::min(),
                       std::numeric_limits<qint64>::max());
}

quint32 readUInt32(const QJsonValue& value, const QString& where)
{
    // The range check comes before the cast, so nothing is cut off: 4294967295 is accepted, while
    // 4294967296 is refused and does not wrap to 0.
    return quint32(readInteger(value, where, 0, std::numeric_limits<quint32>::max()));
}

// Only the canonical 8-4-4-4-12 form: QUuid alone would also take braces and other shapes.
QUuid readUuid(const QJsonValue& value, const QString& where)
{
    // Anchored, so the whole text has to match and not just a part of it; static, so the pattern
    // is built once.
    static const QRegularExpression canonical(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    const QString text = readString(value, where);
    if (!canonical.match(text).hasMatch())
        fail(where, QStringLiteral("not a UUID: \"%1\"").arg(text));
    return QUuid::fromString(text);
}

// Internet date-time with whole seconds, in UTC ("Z") or with a numeric offset.
QDateTime readDate(const QJsonValue& value, const QString& where)
{
    static const QRegularExpression internetDate(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})"
                                                           "T([0-9]{2}):([0-9]{2}):([0-9]{2})"
                                                           "(?:Z|([+-])([0-9]{2}):([0-9]{2}))")));
    const QString text = readString(value, where);
    const QRegularExpressionMatch match = internetDate.match(text);
    // A group that took no part in the match is empty and converts to 0. With "Z" the offset
    // groups 8 and 9 are therefore 0, which gives UTC without a case of its own.
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern checks digits only; QDate and QTime refuse a month 13, a February 30 or an hour
    // 24. They were built before the match is tested, which does no harm since a failed match ends
    // here too.
    if (!match.hasMatch() || !date.isValid() || !time.isValid() || number(8) > 23 || number(9) > 59)
        fail(where, QStringLiteral("not a date such as 2025-03-01T09:30:00Z: \"%1\"").arg(text));
    // For 2025-03-01T09:30:00+02:00 the sign is 1 and the offset 2 * 3600 = 7200 seconds, so the
    // result is 07:30 UTC. Without a sign, as with "Z", the factor does not matter.
    const int sign = match.captured(7) == u"-" ? -1 : 1;
    const int offsetSeconds = sign * (number(8) * 3600 + number(9) * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

template <typename E> E readEnum(const QJsonValue& value, const QString& where)
{
    const QString raw = readString(value, where);
    const std::optional<E> result = fromRawValue<E>(raw);
    // An unknown name makes the document unreadable; falling back to a default would silently
    // change the user's choice.
    if (!result)
        fail(where, QStringLiteral("unknown value \"%1\"").arg(raw));
    return *result;
}

// Reads the elements in order and gives each its index in the path, such as "knownDrives[2]". One
// bad element fails the whole list.
template <typename Read> auto readList(const QJsonValue& value, const QString& where, Read read)
{
    if (!value.isArray())
        fail(where, "not an array");
    const QJsonArray array = value.toArray();
    // The call inside decltype is not carried out; it only yields the reader's result type as the
    // element type.
    QList<decltype(read(QJsonValue(), QString()))> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        list.append(read(array.at(i), QStringLiteral("%1[%2]").arg(where).arg(i)));
    return list;
}

// Wraps an element reader into the two-argument form that Fields::read() and require() call. The
// reader is captured by copy, because the returned function is used after this call has ended.
template <typename Read> auto listOf(Read read)
{
    return [read](const QJsonValue& value, const QString& where) {
        return readList(value, where, read);
    };
}

// All three parts are required: a hot key is complete or a fault. Having no hot key is expressed
// by leaving out the whole object.
HotKeyCombo readHotKey(const QJsonValue& value, const QString& where)
{
    const Fields fields(value, where);
    HotKeyCombo combo;
    combo.keyCode = fields.require("keyCode", readUInt32);
    combo.modifiers = fields.require("modifiers", readUInt32);
    combo.display = fields.require("display", readString);
    return combo;
}

Project readProject(const QJsonValue& value, const QString& where)
{
    const Fields fields(value, where);
    // Every key may be left out, so even an empty object is read as a project.
    Project project; // keeps its fresh random id when the document has none
    fields.read("id", project.id, readUuid);
    fields.read("name", project.name, readString);
    fields.read("driveIDs", project.driveIDs, listOf(readString));
    fields.read("hotKey", project.hotKey, readHotKey);
    fields.read("avidWhileOn", project.avidWhileOn, readBool);
    fields.read("openAfterMount", project.openAfterMount, readString);
    return project;
}

KnownDrive readKnownDrive(const QJsonValue& value, const QString& where)
{
    const Fields fields(value, where);
    KnownDrive drive;
    // These four keys must be there; the three policies below are optional and keep their defaults
    // when absent.
    drive.id = fields.require("id", readString);
    drive.name = fields.require("name", readString);
    drive.size = fields.require("size", readInt64);
    drive.lastSeen = fields.require("lastSeen", readDate);
    fields.read("policy", drive.policy, readEnum<MountPolicy>);
    fields.read("avid", drive.avid, readEnum<AvidPolicy>);
    fields.read("spotlight", drive.spotlight, readEnum<SpotlightPolicy>);
    return drive;
}

// An object of option names and plain values (text, numbers, true/false); the mount helper
// decides which it takes.
QVariantMap readMountOptions(const QJsonValue& value, const QString& where)
{
    // Walks the object itself instead of using Fields, since the option names are not known
    // beforehand.
    if (!value.isObject())
        fail(where, QStringLiteral("not an object of mount options"));
    QVariantMap options;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue option = it.value();
        if (option.isBool())
            options.insert(it.key(), option.toBool());
        else if (option.isString())
            options.insert(it.key(), option.toString());
        else if (option.isDouble() && option.toDouble() == double(option.toInteger()))
            options.insert(it.key(), option.toInteger());
        else
            fail(where + u'.' + it.key(), QStringLiteral("not text, a whole number or true/false"));
    }
    return options;
}

NetworkShare readShare(const QJsonValue& value, const QString& where)
{
    const Fields fields(value, where);
    NetworkShare share;
    fields.read("id", share.id, readUuid);
    fields.read("name", share.name, readString);
    fields.read("url", share.url, readString);
    fields.read("user", share.user, readString);
    fields.read("mount", share.mountWay, readEnum<ShareMountWay>);
    fields.read("mountOptions", share.mountOptions, readMountOptions);
    return share;
}

AppConfig readConfig(const QJsonValue& value)
{
    // The empty path makes the paths below start with the bare key. Keys not asked for here are
    // ignored, and so they are gone once the configuration is encoded again.
    const Fields fields(value, QString());
    AppConfig config;
    fields.read("defaultPolicy", config.defaultPolicy, readEnum<MountPolicy>);
    fields.read("showFreeSpace", config.showFreeSpace, readBool);
    fields.read("menuLayout", config.menuLayout, readEnum<MenuLayout>);
    fields.read("beforeSleep", config.beforeSleep, readEnum<SleepPolicy>);
    fields.read("projects", config.projects, listOf(readProject));
    fields.read("knownDrives", config.knownDrives, listOf(readKnownDrive));
    fields.read("shares", config.shares, listOf(readShare));
    fields.read("mountAllHotKey", config.mountAllHotKey, readHotKey);
    fields.read("unmountAllHotKey", config.unmountAllHotKey, readHotKey);
    fields.read("ejectAllHotKey", config.ejectAllHotKey, readHotKey);
    fields.read("showWindowHotKey", config.showWindowHotKey, readHotKey);
    fields.read("volumesFolderOn", config.volumesFolderOn, readBool);
    fields.read("warnLowSpace", config.warnLowSpace, readBool);
    fields.read("volumesFolder", config.volumesFolder, readString);
    return config;
}

// The top-level keys a layer may set, as the file names them.
const QStringList& layerKeys()
{
    // Has to list every key that readConfig() reads. One left out here would have its value read
    // but not be recorded as set, and encodeLayer() would then drop it unless it is a list.
    static const QStringList keys{"defaultPolicy",  "showFreeSpace",    "menuLayout",
                                  "beforeSleep",    "projects",         "knownDrives",
                                  "shares",         "mountAllHotKey",   "unmountAllHotKey",
                                  "ejectAllHotKey", "showWindowHotKey", "volumesFolderOn",
                                  "volumesFolder",  "warnLowSpace"};
    return keys;
}

// encodeLayer() writes these even when the layer does not record them as set.
const QStringList listKeys{"projects", "knownDrives", "shares"};

ConfigLayer readLayer(const QJsonValue& value, bool withLocks)
{
    ConfigLayer layer;
    // Comes first because it refuses anything but an object, so toObject() below cannot turn a
    // wrong value into an empty one.
    layer.values = readConfig(value);
    const QJsonObject object = value.toObject();
    for (const QString& key : layerKeys()) {
        const QJsonValue entry = object.value(key);
        // The same test as in Fields::read(): a null leaves the default in place and so must not
        // count as set by this layer.
        if (!entry.isUndefined() && !entry.isNull())
            layer.keys.insert(key);
    }
    // In a layer read without locks, a "locked" key is ignored and is no fault.
    if (withLocks)
        Fields(value, QString()).read("locked", layer.locked, listOf(readString));
    return layer;
}

QJsonObject writeHotKey(const HotKeyCombo& combo)
{
    // Widened to the signed 64-bit type that QJsonValue stores as an exact integer, which is what
    // readInteger() asks for.
    return {{"keyCode", qint64(combo.keyCode)},
            {"modifiers", qint64(combo.modifiers)},
            {"display", combo.display}};
}

QString writeDate(const QDateTime& date)
{
    // A record built without a date must not make the whole file unreadable: the epoch stands in.
    const qint64 seconds = date.isValid() ? date.toSecsSinceEpoch() : 0;
    // In UTC this form has whole seconds and ends in "Z", as readDate() expects. Fractions of a
    // second are lost, so a date that carries them does not come back equal.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

template <typename T, typename Write>
void writeOptional(QJsonObject& object, const QString& key, const std::optional<T>& value,
                   Write write)
{
    // An unset value leaves its key out instead of writing null; Fields::read() then keeps the
    // default.
    if (value)
        object.insert(key, write(*value));
}

// Lets optional texts go through writeOptional() like the values that need converting.
const auto asIs = [](const QString& text) { return text; };

QJsonObject writeProject(const Project& project)
{
    // The id is not written with QUuid::toString(), whose default form has braces that readUuid()
    // refuses.
    QJsonObject object{{"id", canonicalUuidText(project.id)},
                       {"name", project.name},
                       {"driveIDs", QJsonArray::fromStringList(project.driveIDs)},
                       {"avidWhileOn", project.avidWhileOn}};
    writeOptional(object, "hotKey", project.hotKey, writeHotKey);
    writeOptional(object, "openAfterMount", project.openAfterMount, asIs);
    return object;
}

QJsonObject writeKnownDrive(const KnownDrive& drive)
{
    // Generic, so that one function serves three different enum types.
    const auto raw = [](auto value) { return rawValue(value); };
    QJsonObject object{{"id", drive.id},
                       {"name", drive.name},
                       {"size", drive.size},
                       {"lastSeen", writeDate(drive.lastSeen)}};
    writeOptional(object, "policy", drive.policy, raw);
    writeOptional(object, "avid", drive.avid, raw);
    writeOptional(object, "spotlight", drive.spotlight, raw);
    return object;
}

QJsonObject writeShare(const NetworkShare& share)
{
    QJsonObject object{
        {"id", canonicalUuidText(share.id)}, {"name", share.name}, {"url", share.url}};
    writeOptional(object, "user", share.user, asIs);
    writeOptional(object, "mount", share.mountWay, [](auto value) { return rawValue(value); });
    // With no options the key is left out, and reading the share back leaves its options at their
    // default.
    if (!share.mountOptions.isEmpty())
        object.insert("mountOptions", QJsonObject::fromVariantMap(share.mountOptions));
    return object;
}

template <typename T, typename Write> QJsonArray writeList(const QList<T>& list, Write write)
{
    QJsonArray array;
    // Keeps the order of the list; an empty list becomes an empty array, not a missing key.
    for (const T& item : list)
        array.append(write(item));
    return array;
}

} // namespace

namespace ConfigCodec
{

namespace
{

// The shared frame of both decoders. Broken JSON and a faulty value alike give an empty result,
// with the reason in `error` if the caller passed one; on success `error` is left untouched.
template <typename Read> auto decodeWith(const QByteArray& json, QString* error, Read read)
{
    using Result = std::optional<decltype(read(QJsonValue()))>;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            const qsizetype line = json.left(parseError.offset).count('\n') + 1;
            *error = QStringLiteral("not valid JSON (%1 on line %2)")
                         .arg(parseError.errorString())
                         .arg(line);
        }
        return Result();
    }
    try {
        // A top-level array is handed on as it is, so that Fields refuses it and the message
        // becomes "the document is not an object".
        return Result(read(document.isObject() ? QJsonValue(document.object())
                                               : QJsonValue(document.array())));
    } catch (const Unreadable& fault) {
        if (error)
            *error = fault.where.isEmpty() ? QStringLiteral("the document is %1").arg(fault.what)
                                           : fault.where + QStringLiteral(": ") + fault.what;
        return Result();
    }
}

// Every key, the sleep choice and the Volumes folder included; `encode` leaves those out at
// their defaults.
QJsonObject writeConfig(const AppConfig& config)
{
    QJsonObject object{{"defaultPolicy", rawValue(config.defaultPolicy)},
                       {"showFreeSpace", config.showFreeSpace},
                       {"menuLayout", rawValue(config.menuLayout)},
                       {"beforeSleep", rawValue(config.beforeSleep)},
                       {"projects", writeList(config.projects, writeProject)},
                       {"knownDrives", writeList(config.knownDrives, writeKnownDrive)},
                       {"shares", writeList(config.shares, writeShare)}};
    writeOptional(object, "mountAllHotKey", config.mountAllHotKey, writeHotKey);
    writeOptional(object, "unmountAllHotKey", config.unmountAllHotKey, writeHotKey);
    writeOptional(object, "ejectAllHotKey", config.ejectAllHotKey, writeHotKey);
    writeOptional(object, "showWindowHotKey", config.showWindowHotKey, writeHotKey);
    object.insert("volumesFolderOn", config.volumesFolderOn);
    object.insert("volumesFolder", config.volumesFolder);
    object.insert("warnLowSpace", config.warnLowSpace);
    return object;
}

} // namespace

std::optional<AppConfig> decode(const QByteArray& json, QString* error)
{
    return decodeWith(json, error, readConfig);
}

std::optional<ConfigLayer> decodeLayer(const QByteArray& json, Layer kind, QString* error)
{
    // Only the studio layer may lock keys.
    const bool withLocks = kind == Layer::studio;
    return decodeWith(json, error,
                      [withLocks](const QJsonValue& value) { return readLayer(value, withLocks); });
}

QByteArray encodeLayer(const ConfigLayer& layer)
{
    QJsonObject object = writeConfig(layer.values);
    // keys() returns a list of its own, so removing entries from the object does not disturb the
    // loop.
    for (const QString& key : object.keys()) {
        // A layer that sets only "menuLayout" is written as that key and the three lists. The
        // other defaults must go, or reading the layer back would count them as set.
        if (!layer.keys.contains(key) && !listKeys.contains(key))
            object.remove(key);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray encode(const AppConfig& config)
{
    QJsonObject object = writeConfig(config);
    // Written only when changed: files of earlier versions stay as they were.
    if (config.beforeSleep == SleepPolicy::drivesAndShares)
        object.remove("beforeSleep");
    // Each value tested here must equal the default in AppConfig: a left-out key is read back as
    // that default, so changing only one of the two would change what existing files mean.
    if (config.volumesFolderOn)
        object.remove("volumesFolderOn");
    if (config.volumesFolder.isEmpty())
        object.remove("volumesFolder");
    if (config.warnLowSpace)
        object.remove("warnLowSpace");
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace ConfigCodec
