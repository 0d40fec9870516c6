/*
 * Checks how ConfigCodec turns an AppConfig into JSON text and back, along with a few rules of the
 * configuration types themselves. Small helpers build documents in which one field is replaced,
 * added or left out, so that a failing row points at that field. fullConfig() is the shared
 * sample: it is compared with a stored file, sent through a round trip, and changed in one place
 * at a time to test equality. Decoding forgives missing optional keys and unknown ones but refuses
 * a present value of the wrong kind, with an empty result and an error text that names the place.
 */
#include "config/ConfigCodec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <limits>

using Mutation = std::function<void(AppConfig&)>;
// Lets test data columns hold these types. A Mutation column carries the change itself, as a
// function that edits a configuration.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(MountPolicy)
Q_DECLARE_METATYPE(AppConfig)

namespace
{

// The document helpers below spell these ids as text, in upper case and without braces. Both
// spellings have to change together, because tests compare a decoded id with these constants.
const QUuid projectId("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}");
const QUuid shareId("{0e4f8c5a-3b1d-4e6f-9a2b-7c8d9e0f1a2b}");
// A drive id is plain text and not a QUuid: other tests use "A", and the drive id of a share
// starts with "net:".
const QString driveId = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

// Qt::UTC is given because QDateTime otherwise takes local time, and the expected values would
// then depend on the time zone of the machine.
QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Every field set, every optional present: what a long-used configuration looks like.
AppConfig fullConfig()
{
    AppConfig config;
    config.defaultPolicy = MountPolicy::ask;
    config.showFreeSpace = false;
    config.menuLayout = MenuLayout::grouped;
    Project project;
    project.id = projectId;
    project.name = QStringLiteral("Feature");
    // The second entry is the drive id of the share below, in the form that
    // NetworkShare::driveID() gives for shareId.
    project.driveIDs = {driveId, QStringLiteral("net:0E4F8C5A-3B1D-4E6F-9A2B-7C8D9E0F1A2B")};
    project.hotKey = HotKeyCombo{46, 0x300, QStringLiteral("⇧⌘M")};
    project.avidWhileOn = true;
    project.openAfterMount = QStringLiteral("/home/editor/Feature.avp");
    config.projects = {project};
    // The size is 2^53 + 1, which a double cannot hold. A codec that passed it through a double
    // would give back 9007199254740992.
    config.knownDrives = {KnownDrive{driveId, QStringLiteral("Media 1"), 9007199254740993,
                                     utc(2025, 3, 1, 9, 30, 0), MountPolicy::dontAutoMount,
                                     AvidPolicy::inactive, SpotlightPolicy::off}};
    NetworkShare share;
    share.id = shareId;
    share.name = QStringLiteral("NAS");
    share.url = QStringLiteral("smb://nas.local/media");
    share.user = QStringLiteral("editor");
    share.mountWay = ShareMountWay::desktop;
    // One option of each kind: a whole number, a boolean and a text that looks like a number but
    // must stay text.
    share.mountOptions = {{QStringLiteral("actimeo"), qlonglong(5)},
                          {QStringLiteral("nobrl"), true},
                          {QStringLiteral("vers"), QStringLiteral("3.1.1")}};
    config.shares = {share};
    config.mountAllHotKey = HotKeyCombo{46, 0x1300, QStringLiteral("⌃⇧⌘M")};
    config.unmountAllHotKey = HotKeyCombo{32, 0x1300, QStringLiteral("⌃⇧⌘U")};
    config.ejectAllHotKey = HotKeyCombo{14, 0x1b00, QStringLiteral("⌃⌥⇧⌘E")};
    config.showWindowHotKey = HotKeyCombo{11, 0x900, QStringLiteral("⌥⌘B")};
    return config;
}

// The JSON text of one object from (key, raw JSON value) pairs; `key` is replaced by `raw`, or
// left out when `raw` is empty. No key: the object as given.
QString objectText(QList<QPair<QString, QString>> fields, const QString& key, const QString& raw)
{
    QStringList parts;
    bool replaced = false;
    for (const auto& [name, value] : fields) {
        if (name == key) {
            replaced = true;
            // The field is dropped, but replaced is already true. Otherwise the step after the
            // loop would add the key again with no value, and the text would no longer be JSON.
            if (raw.isEmpty())
                continue;
        }
        // Both texts go in through one arg() call, so a percent sequence inside the first is not
        // taken for a place marker of the second.
        parts << QStringLiteral("\"%1\": %2").arg(name, name == key ? raw : value);
    }
    // Adds a key that the base object lacks. For example, driveDocument("policy", "\"ask\"") ends
    // up with policy after its four standard fields.
    if (!replaced && !key.isEmpty())
        parts << QStringLiteral("\"%1\": %2").arg(key, raw);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// The four fields are the ones a known drive cannot do without. Optional ones such as policy come
// in through key and raw.
QByteArray driveDocument(const QString& key, const QString& raw)
{
    const QString drive = objectText({{"id", "\"3F2504E0-4F89-41D3-9A0C-0305E82C3301\""},
                                      {"name", "\"Media\""},
                                      {"size", "1000"},
                                      {"lastSeen", "\"2025-03-01T09:30:00Z\""}},
                                     key, raw);
    return QStringLiteral(R"({"knownDrives": [%1]})").arg(drive).toUtf8();
}

// Gives the bare object and not a document, so that it can be placed under a project or under a
// top-level key. The 768 is the 0x300 of fullConfig() in decimal, as JSON has no hexadecimal
// numbers.
QString hotKeyText(const QString& key, const QString& raw)
{
    return objectText({{"keyCode", "46"}, {"modifiers", "768"}, {"display", "\"⇧⌘M\""}}, key, raw);
}

// The raw text goes in unquoted, so it can be a whole nested object such as the result of
// hotKeyText(). A text value has to bring its own quotes.
QByteArray projectDocument(const QString& key, const QString& raw)
{
    const QString project = objectText({{"id", "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\""},
                                        {"name", "\"Feature\""},
                                        {"driveIDs", "[\"A\"]"},
                                        {"avidWhileOn", "false"}},
                                       key, raw);
    return QStringLiteral(R"({"projects": [%1]})").arg(project).toUtf8();
}

// Has only id and url; user, mount and mountOptions are added through key when a row needs them.
QByteArray shareDocument(const QString& key, const QString& raw)
{
    const QString share = objectText(
        {{"id", "\"0E4F8C5A-3B1D-4E6F-9A2B-7C8D9E0F1A2B\""}, {"url", "\"smb://n/m\""}}, key, raw);
    return QStringLiteral(R"({"shares": [%1]})").arg(share).toUtf8();
}

// The date is put between the quotes without escaping. A row that ends in a backslash and an n
// therefore reaches the decoder as a real newline at the end of the date.
QByteArray knownDriveWithDate(const QString& date)
{
    return driveDocument("lastSeen", u'"' + date + u'"');
}

// Keys of the top object or, with arrayKey, of the first record in that array. QJsonObject returns
// them sorted, so the expected lists must be in alphabetical order. Text that does not parse, or
// an empty array, gives an empty list and fails the comparison.
QStringList keysOf(const QByteArray& json, const QString& arrayKey = {})
{
    const QJsonObject top = QJsonDocument::fromJson(json).object();
    return arrayKey.isEmpty() ? top.keys() : top.value(arrayKey).toArray().at(0).toObject().keys();
}

} // namespace

// The class has no members and each test builds its own input, so the tests can run alone or in
// any order.
class TestConfigCodec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyObjectGivesDefaults()
    {
        const std::optional<AppConfig> config = ConfigCodec::decode("{}");
        QVERIFY(config);
        QCOMPARE(config->defaultPolicy, MountPolicy::mountNormally);
        QCOMPARE(config->showFreeSpace, true);
        QCOMPARE(config->menuLayout, MenuLayout::flat);
        QVERIFY(config->projects.isEmpty());
        QVERIFY(config->knownDrives.isEmpty());
        QVERIFY(config->shares.isEmpty());
        QVERIFY(!config->mountAllHotKey && !config->unmountAllHotKey && !config->ejectAllHotKey &&
                !config->showWindowHotKey);
        // The checks above pin the default values themselves. This one catches any other field
        // that decoding leaves different from a new AppConfig.
        QVERIFY(*config == AppConfig());
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("where"); // part of the error text that points at the fault

        // The object is never closed and the text ends on its second line, so the error has to
        // count lines.
        QTest::newRow("not JSON") << QByteArray("{\n\"defaultPolicy\": \"ask\"") << "line 2";
        // An empty file is an error and does not stand for the defaults; only an object, even an
        // empty one, does.
        QTest::newRow("empty file") << QByteArray() << "not valid JSON";
        QTest::newRow("array document") << QByteArray("[]") << "not an object";
        QTest::newRow("unknown default policy")
            << QByteArray(R"({"defaultPolicy": "always"})") << "defaultPolicy";
        QTest::newRow("raw value in another case")
            << QByteArray(R"({"defaultPolicy": "Ask"})") << "defaultPolicy";
        // Enumerations are stored by name, so 0 must not be read as the first value.
        QTest::newRow("policy as number")
            << QByteArray(R"({"defaultPolicy": 0})") << "defaultPolicy";
        QTest::newRow("showFreeSpace as string")
            << QByteArray(R"({"showFreeSpace": "true"})") << "showFreeSpace";
        QTest::newRow("unknown menu layout")
            << QByteArray(R"({"menuLayout": "tree"})") << "menuLayout";
        QTest::newRow("projects as object") << QByteArray(R"({"projects": {}})") << "projects";
        QTest::newRow("shares as string") << QByteArray(R"({"shares": "NAS"})") << "shares";
        QTest::newRow("volumes folder switch as string")
            << QByteArray(R"({"volumesFolderOn": "no"})") << "volumesFolderOn";
        QTest::newRow("volumes folder as number")
            << QByteArray(R"({"volumesFolder": 3})") << "volumesFolder";

        QTest::newRow("project not an object")
            << QByteArray(R"({"projects": [1]})") << "projects[0]";
        QTest::newRow("project id not a UUID")
            << projectDocument("id", "\"Feature\"") << "projects[0].id";
        // QUuid's own parser accepts braces, so this row fails only if the codec checks the form
        // of the text as well.
        QTest::newRow("project id in braces")
            << projectDocument("id", "\"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}\"")
            << "projects[0].id";
        QTest::newRow("project id without dashes")
            << projectDocument("id", "\"6BA7B8109DAD11D180B400C04FD430C8\"") << "projects[0].id";
        QTest::newRow("project id as number") << projectDocument("id", "7") << "projects[0].id";
        QTest::newRow("project name as number")
            << projectDocument("name", "1") << "projects[0].name";
        QTest::newRow("driveIDs as string")
            << projectDocument("driveIDs", "\"A\"") << "projects[0].driveIDs";
        // Indexes in the error path count from zero: the bad value 2 is the second entry, hence
        // [1].
        QTest::newRow("drive id in project as number")
            << projectDocument("driveIDs", "[\"A\", 2]") << "projects[0].driveIDs[1]";
        QTest::newRow("avidWhileOn as string")
            << projectDocument("avidWhileOn", "\"yes\"") << "projects[0].avidWhileOn";
        QTest::newRow("openAfterMount as number")
            << projectDocument("openAfterMount", "0") << "projects[0].openAfterMount";
        // The path has to run through the nested object. The same hot key text at the top level
        // gives "mountAllHotKey.display" further down.
        QTest::newRow("project hot key without display")
            << projectDocument("hotKey", hotKeyText("display", {})) << "projects[0].hotKey.display";

        // The empty raw text makes objectText() leave the key out, so each row lacks exactly one
        // required field.
        for (const char* key : {"id", "name", "size", "lastSeen"})
            QTest::addRow("known drive without %s", key)
                << driveDocument(key, {}) << QStringLiteral("knownDrives[0].%1").arg(key);
        QTest::newRow("known drive id as number")
            << driveDocument("id", "12") << "knownDrives[0].id";
        QTest::newRow("size with a fraction")
            << driveDocument("size", "1.5") << "knownDrives[0].size";
        QTest::newRow("size as string")
            << driveDocument("size", "\"1000\"") << "knownDrives[0].size";
        // This is 2^63, one more than the largest qint64. The largest value rounds to the same
        // number as a double, so a range check done in doubles could not tell the two apart.
        QTest::newRow("size above 64 bits")
            << driveDocument("size", "9223372036854775808") << "knownDrives[0].size";
        QTest::newRow("size below 64 bits")
            << driveDocument("size", "-1e19") << "knownDrives[0].size";
        QTest::newRow("unknown drive policy")
            << driveDocument("policy", "\"sometimes\"") << "knownDrives[0].policy";
        // "on" is a valid SpotlightPolicy and "active" a valid AvidPolicy. The two rows make sure
        // that each field is matched against its own enumeration.
        QTest::newRow("avid policy from another enumeration")
            << driveDocument("avid", "\"on\"") << "knownDrives[0].avid";
        QTest::newRow("spotlight policy from another enumeration")
            << driveDocument("spotlight", "\"active\"") << "knownDrives[0].spotlight";
        // A date needs a T, whole seconds, and either Z or an offset with a colon. Most entries
        // break that form in one place; 30 February, hour 24 and the 24-hour offset keep the form
        // but are out of range. The last one is a count of seconds given as text.
        const QStringList badDates{"2025-03-01",
                                   "2025-03-01T09:30:00",
                                   "2025-03-01T09:30Z",
                                   "2025-03-01T09:30:00.5Z",
                                   "2025-03-01 09:30:00Z",
                                   "2025-02-30T09:30:00Z",
                                   "2025-03-01T24:00:00Z",
                                   "2025-03-01T09:30:00+0200",
                                   "2025-03-01T09:30:00+24:00",
                                   "2025-03-01T09:30:00Z\\n",
                                   "1740821400"};
        for (const QString& date : badDates)
            QTest::addRow("malformed date %s", qPrintable(date))
                << knownDriveWithDate(date) << "knownDrives[0].lastSeen";
        QTest::newRow("date as number")
            << driveDocument("lastSeen", "1740821400") << "knownDrives[0].lastSeen";

        QTest::newRow("share not an object") << QByteArray(R"({"shares": [[]]})") << "shares[0]";
        QTest::newRow("share id not a UUID") << shareDocument("id", "\"nas\"") << "shares[0].id";
        QTest::newRow("share url as number") << shareDocument("url", "1") << "shares[0].url";
        QTest::newRow("share user as array") << shareDocument("user", "[]") << "shares[0].user";
        QTest::newRow("share mount way unknown")
            << shareDocument("mount", "\"turbo\"") << "shares[0].mount";
        QTest::newRow("mount options as list")
            << shareDocument("mountOptions", "[]") << "shares[0].mountOptions";
        // An option may be a whole number, a boolean or a text. The error names the option itself,
        // not just the map it is in.
        QTest::newRow("mount option with a fraction")
            << shareDocument("mountOptions", R"({"actimeo": 1.5})")
            << "shares[0].mountOptions.actimeo";
        QTest::newRow("mount option as object")
            << shareDocument("mountOptions", R"({"vers": {}})") << "shares[0].mountOptions.vers";

        const auto hotKeyDocument = [](const QString& key, const QString& raw) {
            return QStringLiteral(R"({"mountAllHotKey": %1})").arg(hotKeyText(key, raw)).toUtf8();
        };
        for (const char* key : {"keyCode", "modifiers", "display"})
            QTest::addRow("hot key without %s", key)
                << hotKeyDocument(key, {}) << QStringLiteral("mountAllHotKey.%1").arg(key);
        // Stored in a quint32 without a check, -1 would wrap to 4294967295, which is a legal key
        // code.
        QTest::newRow("negative key code")
            << hotKeyDocument("keyCode", "-1") << "mountAllHotKey.keyCode";
        // This is 2^32, one above the largest quint32. Cut to 32 bits it would become 0, also a
        // legal key code.
        QTest::newRow("key code above 32 bits")
            << hotKeyDocument("keyCode", "4294967296") << "mountAllHotKey.keyCode";
        QTest::newRow("key code with a fraction")
            << hotKeyDocument("keyCode", "46.5") << "mountAllHotKey.keyCode";
        QTest::newRow("modifiers as hex text")
            << hotKeyDocument("modifiers", "\"0x300\"") << "mountAllHotKey.modifiers";
        QTest::newRow("display as number")
            << hotKeyDocument("display", "7") << "mountAllHotKey.display";
        QTest::newRow("hot key as string")
            << QByteArray(R"({"ejectAllHotKey": "⌘E"})") << "ejectAllHotKey";
    }

    void unreadable()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, where);
        QString error;
        QVERIFY(!ConfigCodec::decode(json, &error));
        // Looks only for the place of the fault, so the wording of a message can change freely
        // while the path in it cannot.
        QVERIFY2(error.contains(where), qPrintable(error));
    }

    // The unreadable rows differ from readable documents only in the faulty value.
    void fixturesAreReadable()
    {
        // Takes one document from each helper, with an optional field added where there is one to
        // add. If a base document were refused, rows of unreadable() could pass without their own
        // fault being noticed.
        for (const QByteArray& json :
             {driveDocument("policy", "\"ask\""), projectDocument("hotKey", hotKeyText({}, {})),
              shareDocument("user", "\"editor\""),
              QStringLiteral(R"({"mountAllHotKey": %1})").arg(hotKeyText({}, {})).toUtf8()}) {
            QString error;
            QVERIFY2(ConfigCodec::decode(json, &error), qPrintable(error));
        }
    }

    void missingOptionalKeysTakeDefaults()
    {
        // Mixes keys that are missing with keys that are null: policy, user and mountAllHotKey are
        // null here and must read as unset, just like avid, which is absent.
        const QByteArray json = R"({
            "projects": [{"id": "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}],
            "knownDrives": [{"id": "A", "name": "Media", "size": 1, "lastSeen": "2025-03-01T09:30:00Z",
                             "policy": null}],
            "shares": [{"id": "0E4F8C5A-3B1D-4E6F-9A2B-7C8D9E0F1A2B", "user": null}],
            "mountAllHotKey": null
        })";
        const std::optional<AppConfig> config = ConfigCodec::decode(json);
        QVERIFY(config);
        const Project& project = config->projects.at(0);
        QCOMPARE(project.id, projectId);
        QCOMPARE(project.name, QString());
        QVERIFY(project.driveIDs.isEmpty());
        QVERIFY(!project.hotKey);
        QCOMPARE(project.avidWhileOn, false);
        QVERIFY(!project.openAfterMount);
        const KnownDrive& drive = config->knownDrives.at(0);
        QVERIFY(!drive.policy && !drive.avid && !drive.spotlight);
        const NetworkShare& share = config->shares.at(0);
        QCOMPARE(share.id, shareId);
        QCOMPARE(share.name, QString());
        QCOMPARE(share.url, QString());
        QVERIFY(!share.user);
        QVERIFY(!config->mountAllHotKey);
    }

    void recordWithoutIdGetsFreshIdOnEachReading()
    {
        const QByteArray json =
            R"({"projects": [{"name": "Feature"}], "shares": [{"name": "NAS"}]})";
        // Ids for records without one are made while decoding, so two readings of the same text
        // give records that do not match. Anything that refers to such a record by id can rely on
        // it only after the configuration has been written.
        const std::optional<AppConfig> first = ConfigCodec::decode(json);
        const std::optional<AppConfig> second = ConfigCodec::decode(json);
        QVERIFY(first && second);
        QVERIFY(!first->projects.at(0).id.isNull());
        QVERIFY(!first->shares.at(0).id.isNull());
        QVERIFY(first->projects.at(0).id != second->projects.at(0).id);
        QVERIFY(first->shares.at(0).id != second->shares.at(0).id);
        QCOMPARE(first->projects.at(0).name, QStringLiteral("Feature"));
        // Once written, the id stays.
        const std::optional<AppConfig> reread = ConfigCodec::decode(ConfigCodec::encode(*first));
        QVERIFY(reread);
        QCOMPARE(reread->projects.at(0).id, first->projects.at(0).id);
    }

    void lowerCaseUuidsAndUnknownKeysAreAccepted()
    {
        const QByteArray json = R"({"future": [1, 2], "projects": [
            {"id": "6ba7b810-9dad-11d1-80b4-00c04fd430c8", "colour": "red"}]})";
        const std::optional<AppConfig> config = ConfigCodec::decode(json);
        QVERIFY(config);
        QCOMPARE(config->projects.at(0).id, projectId);
        const QByteArray written = ConfigCodec::encode(*config);
        // Lower case is accepted on reading, but ids are written in upper case whatever the source
        // had.
        QVERIFY(written.contains("\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\""));
        // Unknown keys are skipped and not kept, so reading a file and writing it back loses them.
        QVERIFY(!written.contains("future") && !written.contains("colour"));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("written");

        QTest::newRow("UTC") << "2025-03-01T09:30:00Z" << utc(2025, 3, 1, 9, 30, 0)
                             << "2025-03-01T09:30:00Z";
        // 11:30 at two hours ahead of UTC is 09:30 UTC. The offset is not kept: the date is
        // written back with Z.
        QTest::newRow("east of UTC")
            << "2025-03-01T11:30:00+02:00" << utc(2025, 3, 1, 9, 30, 0) << "2025-03-01T09:30:00Z";
        // 18:30 plus 5 hours 30 minutes is midnight, so the day and the month change too. It also
        // shows that the minutes of a negative offset count in the same direction as its hours.
        QTest::newRow("west of UTC, across midnight")
            << "2025-02-28T18:30:00-05:30" << utc(2025, 3, 1, 0, 0, 0) << "2025-03-01T00:00:00Z";
        // Uses the leap day of 2024, and an offset of +00:00 that has to be written as Z.
        QTest::newRow("zero offset") << "2024-02-29T23:59:59+00:00" << utc(2024, 2, 29, 23, 59, 59)
                                     << "2024-02-29T23:59:59Z";
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QFETCH(QString, written);
        const std::optional<AppConfig> config = ConfigCodec::decode(knownDriveWithDate(text));
        QVERIFY(config);
        QCOMPARE(config->knownDrives.at(0).lastSeen, expected);
        // QDateTime compares moments, so the check above would pass with any offset. The written
        // text is what shows the change to UTC.
        const QJsonObject drive = QJsonDocument::fromJson(ConfigCodec::encode(*config))
                                      .object()
                                      .value("knownDrives")
                                      .toArray()
                                      .at(0)
                                      .toObject();
        QCOMPARE(drive.value("lastSeen").toString(), written);
    }

    // A date given with milliseconds or in local time is still written as UTC whole seconds, and
    // a drive recorded without a date does not make the written file unreadable.
    void writtenDatesAreAlwaysReadable()
    {
        AppConfig config;
        // The offset is 7200 seconds, so this is 09:30:00.750 UTC. The fraction is cut off and not
        // rounded, otherwise the text would end in 09:30:01Z.
        const QDateTime withMs(QDate(2025, 3, 1), QTime(11, 30, 0, 750), Qt::OffsetFromUTC, 7200);
        // The three empty values at the end are the mount, Avid and Spotlight policies, left
        // unset.
        config.knownDrives = {KnownDrive{"A", "Media", 1, withMs, {}, {}, {}},
                              KnownDrive{"B", "Other", 1, QDateTime(), {}, {}, {}}};
        const QByteArray written = ConfigCodec::encode(config);
        QVERIFY2(written.contains("\"2025-03-01T09:30:00Z\""), written.constData());
        const std::optional<AppConfig> reread = ConfigCodec::decode(written);
        QVERIFY(reread);
        QCOMPARE(reread->knownDrives.at(0).lastSeen, utc(2025, 3, 1, 9, 30, 0));
        // A date that was never set is written as the start of 1970, so after a reading it is a
        // valid date and no longer an empty one.
        QCOMPARE(reread->knownDrives.at(1).lastSeen, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    }

    void exactIntegers_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<quint32>("keyCode");

        QTest::newRow("beyond double precision") << qint64(9007199254740993) << quint32(46);
        // The limits of both types must be accepted. The rows in unreadable_data() take the values
        // just above them and expect a refusal.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << std::numeric_limits<quint32>::max();
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << quint32(0);
        // 2147483648 is 2^31, which fits a quint32 but not a signed 32-bit number.
        QTest::newRow("zero") << qint64(0) << quint32(2147483648u);
    }

    void exactIntegers()
    {
        QFETCH(qint64, size);
        QFETCH(quint32, keyCode);
        AppConfig config;
        config.knownDrives = {
            KnownDrive{"A", "Media", size, utc(2025, 3, 1, 9, 30, 0), {}, {}, {}}};
        // The same number serves as key code and as modifiers, so one column tests both fields.
        config.mountAllHotKey = HotKeyCombo{keyCode, keyCode, "M"};
        const QByteArray written = ConfigCodec::encode(config);
        // Checks the text before it is read back, so an encoder that rounds or writes an exponent
        // is caught on its own. The search text expects one space after the colon.
        QVERIFY2(written.contains("\"size\": " + QByteArray::number(size)), written.constData());
        QVERIFY(written.contains("\"keyCode\": " + QByteArray::number(keyCode)));
        const std::optional<AppConfig> reread = ConfigCodec::decode(written);
        QVERIFY(reread);
        QCOMPARE(reread->knownDrives.at(0).size, size);
        QCOMPARE(reread->mountAllHotKey->keyCode, keyCode);
        QCOMPARE(reread->mountAllHotKey->modifiers, keyCode);
    }

    void writesTheDocumentFormat()
    {
        // The exact file for fullConfig(), kept beside this test so that it reads as a file.
        QFile expected(QFINDTESTDATA("full-config.json"));
        // Opened without text mode, so that line ends are not translated: the comparison is byte
        // for byte, including key order, indentation and the end of the file. A change to
        // fullConfig() needs the same change in that file.
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(ConfigCodec::encode(fullConfig()), expected.readAll());
    }

    void unsetOptionalsAreLeftOut()
    {
        AppConfig config;
        Project project;
        project.name = "Feature";
        config.projects = {project};
        config.knownDrives = {KnownDrive{"A", "Media", 1, utc(2025, 3, 1, 9, 30, 0), {}, {}, {}}};
        config.shares = {NetworkShare()};
        const QByteArray written = ConfigCodec::encode(config);
        using L = QStringList;
        // The hot keys are unset and have no key. The volumes folder and low-space settings, left
        // at their defaults here, have none either, while showFreeSpace, menuLayout and
        // defaultPolicy are written even at their defaults.
        QCOMPARE(keysOf(written), (L{"defaultPolicy", "knownDrives", "menuLayout", "projects",
                                     "shares", "showFreeSpace"}));
        QCOMPARE(keysOf(written, "projects"), (L{"avidWhileOn", "driveIDs", "id", "name"}));
        QCOMPARE(keysOf(written, "knownDrives"), (L{"id", "lastSeen", "name", "size"}));
        // The way to mount and the mount options are left out as well when a share does not set
        // them.
        QCOMPARE(keysOf(written, "shares"), (L{"id", "name", "url"}));
    }

    void roundTrip_data()
    {
        QTest::addColumn<AppConfig>("config");
        QTest::newRow("defaults") << AppConfig();
        QTest::newRow("everything set") << fullConfig();
        AppConfig awkward = fullConfig();
        awkward.projects[0].name = QStringLiteral("Quotes \" and \\ and\nnew line");
        // An optional that is present but holds an empty text. It must not come back as unset,
        // which would happen if the encoder dropped empty texts.
        awkward.projects[0].openAfterMount = QString();
        awkward.shares[0].user = QString();
        awkward.knownDrives[0].size = -1;
        QTest::newRow("awkward texts, empty optionals") << awkward;
        // This configuration and the next one cover settings that fullConfig() does not touch.
        AppConfig volumes;
        volumes.volumesFolderOn = false;
        volumes.volumesFolder = QStringLiteral("/srv/Media Links");
        QTest::newRow("volumes folder off, elsewhere") << volumes;
        AppConfig quiet;
        quiet.warnLowSpace = false;
        QTest::newRow("no low-space warning") << quiet;
    }

    void roundTrip()
    {
        QFETCH(AppConfig, config);
        const std::optional<AppConfig> reread = ConfigCodec::decode(ConfigCodec::encode(config));
        QVERIFY(reread);
        // Depends on the equality operator looking at every field, since a field it skipped could
        // get lost unnoticed. The next test guards that.
        QVERIFY(*reread == config);
    }

    void equalityComparesEveryField_data()
    {
        // The changes use list positions and optionals without checking them. fullConfig()
        // therefore has to keep its mount-all hot key, two drives in its project, one known drive
        // and one share.
        QTest::addColumn<Mutation>("change");
        QTest::newRow("shortcut display text")
            << Mutation([](AppConfig& c) { c.mountAllHotKey->display = "⇧⌘N"; });
        QTest::newRow("project shortcut removed")
            << Mutation([](AppConfig& c) { c.projects[0].hotKey.reset(); });
        QTest::newRow("drive order in a project")
            << Mutation([](AppConfig& c) { c.projects[0].driveIDs.swapItemsAt(0, 1); });
        // The sample has dontAutoMount here, and the last policy row removes it altogether. A
        // drive's own policy is compared as stored, not by the policy that would apply in the end.
        QTest::newRow("drive policy set to the default value")
            << Mutation([](AppConfig& c) { c.knownDrives[0].policy = MountPolicy::mountNormally; });
        QTest::newRow("drive policy removed")
            << Mutation([](AppConfig& c) { c.knownDrives[0].policy.reset(); });
        // One second is the smallest difference the written file can hold.
        QTest::newRow("last seen one second later") << Mutation(
            [](AppConfig& c) { c.knownDrives[0].lastSeen = c.knownDrives[0].lastSeen.addSecs(1); });
        QTest::newRow("empty share user instead of none")
            << Mutation([](AppConfig& c) { c.shares[0].user = QString(); });
        QTest::newRow("share id") << Mutation(
            [](AppConfig& c) { c.shares[0].id = QUuid::createUuid(); });
    }

    void equalityComparesEveryField()
    {
        QFETCH(Mutation, change);
        AppConfig changed = fullConfig();
        change(changed);
        // Two separately built samples must be equal first, or the differences found below would
        // prove nothing.
        QVERIFY(fullConfig() == fullConfig());
        QVERIFY(!(changed == fullConfig()));
        // Tested apart from the line above, because the two operators can be defined separately.
        QVERIFY(changed != fullConfig());
    }

    void policyForDrive_data()
    {
        QTest::addColumn<MountPolicy>("defaultPolicy");
        QTest::addColumn<QString>("id");
        QTest::addColumn<MountPolicy>("expected");

        QTest::newRow("own policy") << MountPolicy::mountNormally << "A" << MountPolicy::ask;
        QTest::newRow("no own policy")
            << MountPolicy::mountNormally << "B" << MountPolicy::mountNormally;
        QTest::newRow("no own policy, default changed")
            << MountPolicy::dontAutoMount << "B" << MountPolicy::dontAutoMount;
        QTest::newRow("unknown drive") << MountPolicy::ask << "C" << MountPolicy::ask;
        // The lookup is case-sensitive. If "a" matched drive A the result would be ask; it has to
        // fall back to the default, dontAutoMount.
        QTest::newRow("ids are exact text")
            << MountPolicy::dontAutoMount << "a" << MountPolicy::dontAutoMount;
    }

    void policyForDrive()
    {
        QFETCH(MountPolicy, defaultPolicy);
        QFETCH(QString, id);
        QFETCH(MountPolicy, expected);
        AppConfig config;
        config.defaultPolicy = defaultPolicy;
        const QDateTime seen = utc(2025, 3, 1, 9, 30, 0);
        // The first entry for B has no policy of its own and the second has ask. The rows for B
        // expect the default, so the lookup must stop at the first matching id and not search on
        // for an entry with a policy.
        config.knownDrives = {KnownDrive{"A", "One", 1, seen, MountPolicy::ask, {}, {}},
                              KnownDrive{"B", "Two", 1, seen, {}, {}, {}},
                              // a later duplicate never overrides the first entry
                              KnownDrive{"B", "Two", 1, seen, MountPolicy::ask, {}, {}}};
        QCOMPARE(config.policy(id), expected);
    }

    void rawValuesInCaseOrder()
    {
        // These texts are what the file holds. Renaming one would make files that contain the old
        // text unreadable, since unknown values are refused.
        QCOMPARE((QStringList{rawValue(MountPolicy::mountNormally),
                              rawValue(MountPolicy::dontAutoMount), rawValue(MountPolicy::ask)}),
                 (QStringList{"mountNormally", "dontAutoMount", "ask"}));
        QCOMPARE((QStringList{rawValue(MenuLayout::flat), rawValue(MenuLayout::grouped)}),
                 (QStringList{"flat", "grouped"}));
        QCOMPARE((QStringList{rawValue(AvidPolicy::leave), rawValue(AvidPolicy::active),
                              rawValue(AvidPolicy::inactive)}),
                 (QStringList{"leave", "active", "inactive"}));
        QCOMPARE((QStringList{rawValue(SpotlightPolicy::leave), rawValue(SpotlightPolicy::off),
                              rawValue(SpotlightPolicy::on)}),
                 (QStringList{"leave", "off", "on"}));
        // The same text is looked up in two enumerations. Where it is unknown the result is empty,
        // not a default value.
        QVERIFY(fromRawValue<SpotlightPolicy>("on") == SpotlightPolicy::on);
        QVERIFY(!fromRawValue<AvidPolicy>("on"));
    }

    void shareDriveIdIsUpperCase()
    {
        NetworkShare share;
        share.id = shareId;
        // QUuid prints its digits in lower case and with braces, so driveID() has to change both.
        // Drive ids are compared as exact text, so another spelling would not match the one stored
        // in a project.
        QCOMPARE(share.driveID(), QStringLiteral("net:0E4F8C5A-3B1D-4E6F-9A2B-7C8D9E0F1A2B"));
    }
};

// The .moc include has to come after the class, because the generated code refers to it.
QTEST_GUILESS_MAIN(TestConfigCodec)
#include "tst_configcodec.moc"
