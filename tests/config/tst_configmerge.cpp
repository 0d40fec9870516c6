/*
 * Checks how studio layers and the user's layer become one configuration, and how a studio file's
 * lock list is decoded. The rows are JSON texts: small builders make their share, project and
 * drive entries, layer() and studioLayers() decode them through ConfigCodec, and
 * ConfigMerge::merge combines the layers. compareKeys() then encodes the result again and compares
 * just the keys a row names. The remaining tests look at the origin and notes that come with a
 * merge, at the installed example file, and at a faulty lock list. The tests share only constants,
 * so they do not depend on their order.
 */
#include "config/ConfigCodec.h"
#include "config/ConfigMerge.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace
{

// Ids that read as what they are in the rows below.
const QString studioShare = QStringLiteral("5A000000-0000-4000-8000-000000000001");
// Differs from studioShare in the last digit alone, so entries are told apart only when the whole
// id is compared.
const QString userShare = QStringLiteral("5A000000-0000-4000-8000-000000000002");
// Ids are upper case without braces because compareKeys() compares them as JSON strings with what
// the encoder writes.
const QString studioProject = QStringLiteral("9A000000-0000-4000-8000-000000000001");
const QString userProject = QStringLiteral("9A000000-0000-4000-8000-000000000002");

QByteArray share(const QString& id, const QString& name, const QString& user = QString())
{
    // arg() with both values replaces them in one pass: %2 is filled in at both places, and a
    // percent sign inside a value is not expanded again.
    QString text =
        QString::fromUtf8(R"({"id": "%1", "name": "%2", "url": "smb://nas/%2")").arg(id, name);
    // An empty user leaves the key out instead of writing "", since whole entries are compared and
    // an extra key would make them differ.
    if (!user.isEmpty())
        text += QString::fromUtf8(R"(, "user": "%1")").arg(user);
    // The closing brace comes last so that the optional key can still go inside the object.
    return (text + u'}').toUtf8();
}

// One project entry. The empty drive list and the false switch are spelled out because expected
// entries must equal the encoded ones key for key.
QByteArray project(const QString& id, const QString& name)
{
    return QString::fromUtf8(R"({"id": "%1", "name": "%2", "driveIDs": [], "avidWhileOn": false})")
        .arg(id, name)
        .toUtf8();
}

// One remembered drive. `policies` is raw JSON, one or more "key": value pairs without braces, put
// at the end of the entry.
QByteArray drive(const QString& id, const QString& name, const QString& policies = QString())
{
    // The comma travels with the policies, so an entry without them stays valid JSON. Size and
    // time are the same in each entry; only the name shows whose sighting was taken.
    return QString::fromUtf8(R"({"id": "%1", "name": "%2", "size": 1000,
                              "lastSeen": "2026-01-01T12:00:00Z"%3})")
        .arg(id, name, policies.isEmpty() ? QString() : QStringLiteral(", ") + policies)
        .toUtf8();
}

// Decodes one row's text. A text that does not decode is a mistake in the row, and qFatal ends the
// whole run: QVERIFY leaves with a plain return, which does not fit a function that returns a
// value.
ConfigLayer layer(const QByteArray& json, ConfigCodec::Layer kind)
{
    QString error;
    const std::optional<ConfigLayer> decoded = ConfigCodec::decodeLayer(json, kind, &error);
    if (!decoded)
        qFatal("unreadable row: %s", qPrintable(error));
    // qFatal does not return, so the optional holds a value here.
    return *decoded;
}

// Keeps the order of the documents, which is the order of importance merge() goes by.
QList<ConfigMerge::StudioLayer> studioLayers(const QList<QByteArray>& documents)
{
    QList<ConfigMerge::StudioLayer> layers;
    // The paths are labels and no file is read from them: document 0 becomes /etc/studio1/...,
    // document 1 /etc/studio2/.... origin() finds them again in the key sources and the notes.
    for (qsizetype i = 0; i < documents.size(); ++i)
        layers.append({QStringLiteral("/etc/studio%1/Berthline/config.json").arg(i + 1),
                       layer(documents.at(i), ConfigCodec::Layer::studio)});
    return layers;
}

// Text that is not a JSON object gives an empty object and no error, so callers have to check for
// that.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Every key of `expected` as the merged configuration writes it (the sleep choice at its
// default is not written, so a row names it only when it is not the default).
void compareKeys(const AppConfig& merged, const QByteArray& expected)
{
    // Compares in the form of the file, not field by field, so a value the encoder leaves out
    // counts as missing here.
    const QJsonObject written = object(ConfigCodec::encode(merged));
    const QJsonObject wanted = object(expected);
    // Without this check a typo in a row's JSON would give an empty object, and the loop would
    // pass without comparing anything.
    QVERIFY2(!wanted.isEmpty(), "a row without expectations");
    // Only the wanted keys are visited; other keys in the result do not fail a row.
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        // A missing key gives an undefined value, which equals no JSON value, so it fails the
        // comparison below.
        const QJsonValue got = written.value(it.key());
        // Arrays must match in order as well. The message wraps each value as {"v": ...} because a
        // JSON document holds only an object or an array at its top.
        QVERIFY2(got == it.value(),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(it.key(),
                                     QString::fromUtf8(QJsonDocument(QJsonObject{{"v", got}})
                                                           .toJson(QJsonDocument::Compact)),
                                     QString::fromUtf8(QJsonDocument(QJsonObject{{"v", it.value()}})
                                                           .toJson(QJsonDocument::Compact)))));
    }
}

} // namespace

// Qt Test runs merge() once for each row of merge_data(), which it finds by the _data suffix; the
// other slots run once.
class TestConfigMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows go from single keys through locks to lists joined by id, and end with drives, which
    // are joined field by field.
    void merge_data()
    {
        // Each row must stream its values in the order and with the exact types of these columns;
        // Qt Test checks that only at run time.
        QTest::addColumn<QList<QByteArray>>("studio"); // most important folder first
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("expected"); // the keys the row is about

        QTest::newRow("no studio file: the user's and the defaults")
            << QList<QByteArray>{} << QByteArray(R"({"defaultPolicy": "ask"})")
            << QByteArray(R"({"defaultPolicy": "ask", "showFreeSpace": true, "shares": []})");
        // The user's true is also the built-in default, yet it beats the studio's false: what
        // counts is that the key is in the user's file, not that its value is unusual.
        QTest::newRow("studio fills what the user leaves out")
            << QList<QByteArray>{R"({"defaultPolicy": "dontAutoMount", "showFreeSpace": false,
                                     "beforeSleep": "nothing"})"}
            << QByteArray(R"({"showFreeSpace": true})")
            << QByteArray(R"({"defaultPolicy": "dontAutoMount", "showFreeSpace": true,
                              "beforeSleep": "nothing"})");
        // The choice is made key by key, not file by file: menuLayout comes from the first folder,
        // defaultPolicy from the second because the first is silent on it.
        QTest::newRow("first studio folder that sets a key wins")
            << QList<QByteArray>{R"({"menuLayout": "grouped"})",
                                 R"({"menuLayout": "flat", "defaultPolicy": "ask"})"}
            << QByteArray("{}")
            << QByteArray(R"({"menuLayout": "grouped", "defaultPolicy": "ask"})");
        QTest::newRow("a null in the studio file sets nothing")
            << QList<QByteArray>{R"({"menuLayout": null})", R"({"menuLayout": "grouped"})"}
            << QByteArray("{}") << QByteArray(R"({"menuLayout": "grouped"})");
        // A lock reaches only the key it names, so the user's showFreeSpace still counts.
        QTest::newRow("locked: the user's value is ignored")
            << QList<QByteArray>{R"({"defaultPolicy": "dontAutoMount",
                                     "locked": ["defaultPolicy"]})"}
            << QByteArray(R"({"defaultPolicy": "mountNormally", "showFreeSpace": false})")
            << QByteArray(R"({"defaultPolicy": "dontAutoMount", "showFreeSpace": false})");
        // Locks and values are looked up separately: a lock in the less important folder holds,
        // but the value is still that of the first folder that sets one, "ask".
        QTest::newRow("locked in one folder, value from another")
            << QList<QByteArray>{R"({"defaultPolicy": "ask"})",
                                 R"({"defaultPolicy": "dontAutoMount",
                                     "locked": ["defaultPolicy"]})"}
            << QByteArray(R"({"defaultPolicy": "mountNormally"})")
            << QByteArray(R"({"defaultPolicy": "ask"})");
        // The lock shuts out the user's false even though no studio file offers a value in its
        // place.
        QTest::newRow("locked without a studio value: the built-in default")
            << QList<QByteArray>{R"({"locked": ["showFreeSpace"]})"}
            << QByteArray(R"({"showFreeSpace": false})")
            << QByteArray(R"({"showFreeSpace": true})");
        QTest::newRow("a locked shortcut the user also set")
            << QList<QByteArray>{R"({"locked": ["mountAllHotKey"]})"}
            << QByteArray(
                   R"({"mountAllHotKey": {"keyCode": 46, "modifiers": 768, "display": "M"}})")
            << QByteArray(R"({"defaultPolicy": "mountNormally"})");
        QTest::newRow("the studio's Volumes folder locked: the user's path is ignored")
            << QList<QByteArray>{R"({"volumesFolder": "/srv/Volumes",
                                     "locked": ["volumesFolderOn", "volumesFolder"]})"}
            << QByteArray(R"({"volumesFolderOn": false, "volumesFolder": "~/Mine"})")
            << QByteArray(R"({"volumesFolder": "/srv/Volumes", "defaultPolicy": "mountNormally"})");
        // The switch and the path are separate keys, so the user's false stands while the path
        // comes from the studio.
        QTest::newRow("the studio's Volumes folder, the user's switch")
            << QList<QByteArray>{R"({"volumesFolder": "/srv/Volumes"})"}
            << QByteArray(R"({"volumesFolderOn": false})")
            << QByteArray(R"({"volumesFolder": "/srv/Volumes", "volumesFolderOn": false})");
        // If the user's list did lock the key, the result would be the built-in mountNormally
        // instead of "ask".
        QTest::newRow("a user's file with \"locked\" locks nothing")
            << QList<QByteArray>{}
            << QByteArray(R"({"locked": ["defaultPolicy"], "defaultPolicy": "ask"})")
            << QByteArray(R"({"defaultPolicy": "ask"})");

        // The result keeps the studio's order: the user lists Mine first, but Media, now with its
        // editor, stays in the studio's place and Mine comes after it.
        QTest::newRow("shares by id: the user's entry replaces the studio's, own ones follow")
            << QList<QByteArray>{"{\"shares\": [" + share(studioShare, "Media") + "]}"}
            << QByteArray("{\"shares\": [" + share(userShare, "Mine") + ", " +
                          share(studioShare, "Media", "editor") + "]}")
            << QByteArray("{\"shares\": [" + share(studioShare, "Media", "editor") + ", " +
                          share(userShare, "Mine") + "]}");
        // "Old" has the same id as "Media" and is dropped whole; Archive has an id not yet taken
        // and is added.
        QTest::newRow("shares from two studio folders, the first naming an id wins")
            << QList<QByteArray>{"{\"shares\": [" + share(studioShare, "Media") + "]}",
                                 "{\"shares\": [" + share(studioShare, "Old") + ", " +
                                     share(userShare, "Archive") + "]}"}
            << QByteArray("{}")
            << QByteArray("{\"shares\": [" + share(studioShare, "Media") + ", " +
                          share(userShare, "Archive") + "]}");
        // The lock drops both the user's own share and the user's version of the studio's share.
        QTest::newRow("locked shares: the studio's alone")
            << QList<QByteArray>{"{\"locked\": [\"shares\"], \"shares\": [" +
                                 share(studioShare, "Media") + "]}"}
            << QByteArray("{\"shares\": [" + share(userShare, "Mine") + ", " +
                          share(studioShare, "Media", "editor") + "]}")
            << QByteArray("{\"shares\": [" + share(studioShare, "Media") + "]}");
        // Projects follow the rule for shares: the renamed one takes the studio's place, the
        // user's own comes after it.
        QTest::newRow("projects by id")
            << QList<QByteArray>{"{\"projects\": [" + project(studioProject, "Feature") + "]}"}
            << QByteArray("{\"projects\": [" + project(userProject, "Promo") + ", " +
                          project(studioProject, "Feature renamed") + "]}")
            << QByteArray("{\"projects\": [" + project(studioProject, "Feature renamed") + ", " +
                          project(userProject, "Promo") + "]}");
        QTest::newRow("locked projects")
            << QList<QByteArray>{"{\"locked\": [\"projects\"], \"projects\": [" +
                                 project(studioProject, "Feature") + "]}"}
            << QByteArray("{\"projects\": [" + project(userProject, "Promo") + "]}")
            << QByteArray("{\"projects\": [" + project(studioProject, "Feature") + "]}");

        // Unlike shares, an entry here is joined field by field: name and policy "ask" are the
        // user's, while "avid" comes from the studio because the user's entry does not set it.
        QTest::newRow("a studio drive: the user's sighting, the user's policies where set")
            << QList<QByteArray>{"{\"knownDrives\": [" +
                                 drive("D", "Studio name",
                                       R"("policy": "dontAutoMount", "avid": "active")") +
                                 "]}"}
            << QByteArray("{\"knownDrives\": [" + drive("D", "On the desk", R"("policy": "ask")") +
                          "]}")
            << QByteArray("{\"knownDrives\": [" +
                          drive("D", "On the desk", R"("policy": "ask", "avid": "active")") + "]}");
        // The lock names one field of one drive by its id, so the name is still the user's.
        QTest::newRow("a drive's policy locked")
            << QList<QByteArray>{"{\"locked\": [\"knownDrives.D.policy\"], \"knownDrives\": [" +
                                 drive("D", "Studio name", R"("policy": "dontAutoMount")") + "]}"}
            << QByteArray("{\"knownDrives\": [" +
                          drive("D", "On the desk", R"("policy": "mountNormally")") + "]}")
            << QByteArray("{\"knownDrives\": [" +
                          drive("D", "On the desk", R"("policy": "dontAutoMount")") + "]}");
        // No studio file describes drive E, so its locked policy falls back to the default, which
        // is not written; F keeps "ask" because the lock does not name it.
        QTest::newRow("a drive's policy locked at the default")
            << QList<QByteArray>{R"({"locked": ["knownDrives.E.policy"]})"}
            << QByteArray("{\"knownDrives\": [" + drive("E", "Mine", R"("policy": "ask")") + ", " +
                          drive("F", "Other", R"("policy": "ask")") + "]}")
            << QByteArray("{\"knownDrives\": [" + drive("E", "Mine") + ", " +
                          drive("F", "Other", R"("policy": "ask")") + "]}");
    }

    // The layer kinds matter: only a layer decoded as a studio file can lock something.
    void merge()
    {
        QFETCH(QList<QByteArray>, studio);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, expected);
        const ConfigMerge::Merged merged =
            ConfigMerge::merge(studioLayers(studio), layer(user, ConfigCodec::Layer::user));
        compareKeys(merged.config, expected);
    }

    // Checks what merge() reports beside the values: accepted locks, the file behind a value, the
    // studio's entries, and a note for each lock name it refuses.
    void origin()
    {
        // Of the five locked names three are accepted, two keys and one drive policy;
        // "knownDrives" and "colour" are refused. The second folder's defaultPolicy loses to the
        // first one's, so it must not appear as a source.
        const QList<ConfigMerge::StudioLayer> studio = studioLayers(
            {"{\"defaultPolicy\": \"ask\", \"locked\": [\"defaultPolicy\", \"shares\", "
             "\"knownDrives.D.policy\", \"knownDrives\", \"colour\"], \"shares\": [" +
                 share(studioShare, "Media") + "]}",
             "{\"menuLayout\": \"grouped\", \"defaultPolicy\": \"dontAutoMount\", \"projects\": "
             "[" +
                 project(studioProject, "Feature") + "]}"});
        const ConfigMerge::Merged merged =
            ConfigMerge::merge(studio, layer(R"({"showFreeSpace": false, "menuLayout": "flat"})",
                                             ConfigCodec::Layer::user));
        const ConfigOrigin& origin = merged.origin;
        QCOMPARE(origin.lockedKeys, (QSet<QString>{"defaultPolicy", "shares"}));
        // The set holds the bare id, not the whole lock name, and the lock counts although no
        // layer describes a drive D.
        QCOMPARE(origin.lockedDrivePolicies, QSet<QString>{"D"});
        // Only keys whose value the studio supplied; the user's own layout is the user's.
        QCOMPARE(origin.keySources,
                 (QHash<QString, QString>{{"defaultPolicy", studio.at(0).path}}));
        QVERIFY(origin.isStudioShare(QUuid::fromString(studioShare)));
        // This project comes from the second folder, so entries of the less important folder count
        // as the studio's too.
        QVERIFY(origin.isStudioProject(QUuid::fromString(studioProject)));
        QVERIFY(!origin.isStudioShare(QUuid::fromString(userShare)));
        // A whole list of remembered drives is the desk's memory, not a setting: not lockable.
        QCOMPARE(merged.notes.size(), 2);
        QVERIFY(merged.notes.at(0).contains(u"\"knownDrives\""));
        // The notes come in the order of the lock list, and this one also names the file the bad
        // entry stands in.
        QVERIFY(merged.notes.at(1).contains(u"\"colour\""));
        QVERIFY(merged.notes.at(1).contains(studio.at(0).path));
    }

    // The example the package installs for administrators is a studio file that reads as the
    // documentation says.
    void shippedExample()
    {
        // STUDIO_EXAMPLE must expand to a string literal, as QStringLiteral takes nothing else.
        QFile file(QStringLiteral(STUDIO_EXAMPLE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const std::optional<ConfigLayer> studio =
            ConfigCodec::decodeLayer(file.readAll(), ConfigCodec::Layer::studio, &error);
        QVERIFY2(studio, qPrintable(error));
        // The user's layer is empty, so what comes out is the example's own or a built-in default.
        const ConfigMerge::Merged merged =
            ConfigMerge::merge({{file.fileName(), *studio}}, ConfigLayer());
        // No notes means that each name in the example's lock list is one merge() accepts.
        QCOMPARE(merged.notes, QStringList());
        QCOMPARE(merged.origin.lockedKeys, (QSet<QString>{"defaultPolicy", "shares"}));
        QCOMPARE(merged.origin.lockedDrivePolicies,
                 QSet<QString>{"3F2504E0-4F89-41D3-9A0C-0305E82C3301"});
        QCOMPARE(merged.config.defaultPolicy, MountPolicy::dontAutoMount);
        QCOMPARE(merged.config.shares.size(), 1);
        // The example's project has to name its share by the very string driveID() returns.
        // value(0) gives a default entry for an empty list, so a missing entry fails the
        // comparison and does not abort.
        QCOMPARE(merged.config.projects.value(0).driveIDs,
                 QStringList{merged.config.shares.value(0).driveID()});
        QCOMPARE(merged.config.policy("3F2504E0-4F89-41D3-9A0C-0305E82C3301"),
                 MountPolicy::dontAutoMount);
    }

    // Decodes the same bytes as both kinds of layer, so the kind alone makes the difference.
    void faultyLockListRejectsOnlyAStudioFile()
    {
        const QByteArray json = R"({"defaultPolicy": "ask", "locked": "defaultPolicy"})";
        QString error;
        // The whole studio file is refused, although its defaultPolicy is valid on its own.
        QVERIFY(!ConfigCodec::decodeLayer(json, ConfigCodec::Layer::studio, &error));
        QCOMPARE(error, QStringLiteral("locked: not an array"));
        const std::optional<ConfigLayer> user =
            ConfigCodec::decodeLayer(json, ConfigCodec::Layer::user);
        QVERIFY(user);
        // `keys` names the settings the layer sets; "locked" is not one of them.
        QCOMPARE(user->keys, (QSet<QString>{"defaultPolicy"}));
    }
};

// The tests need an event-capable core application but no display. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestConfigMerge)
#include "tst_configmerge.moc"
