/*
 * Tests how UDisks2 object data is turned into disks, descriptions and signals, without talking to
 * a daemon. Small builders assemble the property maps of block devices, which a test adjusts and
 * hands to a fresh service through its apply functions, in the order the bus would deliver them.
 * Checks then read the description, the device name or the parent disk, or count signals with
 * spies created before the step they watch. Because those counts are cumulative within a test, the
 * order of the steps matters and inserting one shifts the later numbers. The remaining tests are
 * table-driven and cover identifier derivation and the classification of D-Bus errors, which need
 * no service.
 */
#include "disks/UDisks2Names.h"
#include "disks/UDisks2Service.h"
#include "disks/VolumeUuid.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

// The adaptor's translation of what UDisks2 reports, fed with the messages it would receive.
// The real daemon is exercised by the udisks-labelled tests.
namespace
{
using Interfaces = UDisks2PropertyCache::Interfaces;

// The name is appended unchanged, so it must already be in the escaped form D-Bus paths require:
// dm-0 has to be passed as "dm_2d0", because a hyphen is not allowed in an object path.
QString block(const char* name)
{
    return QString(UDisks2::blockDevicesPrefix) + QLatin1StringView(name);
}

// The baseline is an unmounted, mountable file system that is neither hidden nor a system device.
// Tests overwrite or remove single entries of the returned map, so changing a default here shifts
// the starting point of nearly every case below.
Interfaces volume(const QByteArray& device, const QString& label, const QString& type,
                  const QString& uuid)
{
    Interfaces i;
    // The path "/" is how a property says "no object": this block has no drive and is not the
    // cleartext side of an encrypted one. The size is 64 << 20 = 67108864 bytes; it must not be
    // zero, since a block of size zero counts as having no medium.
    i[QString(UDisks2::blockInterface)] = QVariantMap{
        {"Device", device},
        {"IdUsage", "filesystem"},
        {"IdType", type},
        {"IdUUID", uuid},
        {"IdLabel", label},
        {"HintSystem", false},
        {"HintIgnore", false},
        {"Size", qulonglong(64) << 20},
        {"Drive", QVariant::fromValue(QDBusObjectPath("/"))},
        {"CryptoBackingDevice", QVariant::fromValue(QDBusObjectPath("/"))},
    };
    // The interface's presence makes the volume mountable, while the empty list says it is not
    // mounted now. Tests remove the whole interface to get a block without a file system.
    i[QString(UDisks2::filesystemInterface)] = QVariantMap{{"MountPoints", QStringList()}};
    return i;
}

// Takes the map by value, so the caller's copy stays unpartitioned. The table path need not belong
// to a known object, which the whole-disk test uses for an orphan and for a cycle. The number is 1
// for any partition built here.
Interfaces partitionOf(Interfaces i, const QString& table)
{
    i[QString(UDisks2::partitionInterface)] =
        QVariantMap{{"Table", QVariant::fromValue(QDBusObjectPath(table))}, {"Number", 1}};
    return i;
}

// Has a partition table but no file system, so it is a disk without being a volume. Drive and
// CryptoBackingDevice are left out rather than set to "/", so the service also has to cope with
// absent keys.
Interfaces wholeDisk(const QByteArray& device)
{
    Interfaces i;
    i[QString(UDisks2::blockInterface)] = QVariantMap{
        {"Device", device}, {"IdUsage", ""}, {"Size", qulonglong(1) << 30}, {"HintSystem", false}};
    i[QString(UDisks2::partitionTableInterface)] = QVariantMap{{"Type", "gpt"}};
    return i;
}
} // namespace

class TestUDisks2Service : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The type column matters only for derived ids, where it goes into the hash. Real UUIDs are
    // expected in upper case because the check converts the result to upper case before comparing.
    void volumeUuid_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("idUUID");
        QTest::addColumn<QString>("expected"); // empty: no uuid; "derived": name-based

        QTest::newRow("canonical lower case") << "ext4"
                                              << "3f0b2c1e-9a8d-4c7b-8e6f-5d4c3b2a1908"
                                              << "3F0B2C1E-9A8D-4C7B-8E6F-5D4C3B2A1908";
        QTest::newRow("canonical upper case") << "btrfs"
                                              << "3F0B2C1E-9A8D-4C7B-8E6F-5D4C3B2A1908"
                                              << "3F0B2C1E-9A8D-4C7B-8E6F-5D4C3B2A1908";
        // Surrounding blanks must be trimmed before the form is judged. Otherwise this UUID would
        // fall into the name-based branch and the volume would get a different id.
        QTest::newRow("padded") << "ext4"
                                << " 3f0b2c1e-9a8d-4c7b-8e6f-5d4c3b2a1908 "
                                << "3F0B2C1E-9A8D-4C7B-8E6F-5D4C3B2A1908";
        QTest::newRow("exfat serial") << "exfat"
                                      << "1234-ABCD"
                                      << "derived";
        QTest::newRow("fat serial") << "vfat"
                                    << "1234-ABCD"
                                    << "derived";
        QTest::newRow("ntfs serial") << "ntfs"
                                     << "0123456789ABCDEF"
                                     << "derived";
        // QUuid itself accepts braces, so this row pins that the canonical form is tested more
        // strictly than by parsing alone: a braced string is hashed like a serial number.
        QTest::newRow("braces are not canonical") << "ext4"
                                                  << "{3f0b2c1e-9a8d-4c7b-8e6f-5d4c3b2a1908}"
                                                  << "derived";
        QTest::newRow("no identifier") << "ext4"
                                       << ""
                                       << "";
        // Blanks count as no identifier. Hashing them instead would give unrelated volumes of one
        // type the same id.
        QTest::newRow("blank identifier") << "exfat"
                                          << "   "
                                          << "";
    }

    void volumeUuid()
    {
        QFETCH(QString, type);
        QFETCH(QString, idUUID);
        QFETCH(QString, expected);
        const auto uuid = VolumeUuid::fromFilesystem(type, idUUID);
        // An empty cell must be handled first, because it stands for "no result" and not for text
        // to compare.
        if (expected.isEmpty()) {
            QCOMPARE(uuid, std::nullopt);
        } else if (expected == "derived") {
            // Checks that there is a value before the following lines dereference it. Version 5,
            // called Sha1 in QUuid, is what tells a name-based id from one copied out of the file
            // system.
            QVERIFY(uuid && !uuid->isNull());
            QCOMPARE(uuid->version(), QUuid::Sha1);
            // Stable, and independent of the serial's letter case.
            QCOMPARE(VolumeUuid::fromFilesystem(type, idUUID.toLower()), uuid);
        } else {
            QCOMPARE(uuid->toString(QUuid::WithoutBraces).toUpper(), expected);
        }
    }

    // Serial numbers are short and can repeat across file system types, so the type has to be part
    // of the hashed name. The last line repeats the first call to show that the result depends on
    // the arguments alone.
    void serialIdsKeepFileSystemsApart()
    {
        const auto exfat = VolumeUuid::fromFilesystem("exfat", "1234-ABCD");
        const auto fat = VolumeUuid::fromFilesystem("vfat", "1234-ABCD");
        QVERIFY(exfat != fat);
        QCOMPARE(VolumeUuid::fromFilesystem("exfat", "1234-ABCD"), exfat);
    }

    // Four unusual blocks go in with one enumeration: an unlabelled volume, a hidden one, an
    // encrypted one without its Encrypted interface, and one with no properties. None may disturb
    // the others' descriptions.
    void oddPropertiesAreHandled()
    {
        UDisks2Service service;
        UDisks2Service::ManagedObjects objects;
        // The explicit length keeps the trailing zero bytes: "/dev/sdb1" has 9 characters, plus 3
        // zeros makes 12. Without it the array would end at the first zero and the stripping of
        // terminators would go untested.
        auto nameless = volume(QByteArray("/dev/sdb1\0\0\0", 12), "", "exfat", "ABCD-1234");
        objects[QDBusObjectPath(block("sdb1"))] = nameless;
        Interfaces ignored = volume("/dev/sdc1", "Hidden", "ext4", "not-a-uuid");
        ignored[QString(UDisks2::blockInterface)]["HintIgnore"] = true;
        objects[QDBusObjectPath(block("sdc1"))] = ignored;
        Interfaces crypto = volume("/dev/sdd1", "", "crypto_LUKS", "");
        crypto[QString(UDisks2::blockInterface)]["IdUsage"] = "crypto";
        // With neither a file system nor an Encrypted interface there is nothing to mount or
        // unlock, so the block is expected to be unmountable. The container tests further down add
        // the Encrypted interface and expect the opposite.
        crypto.remove(QString(UDisks2::filesystemInterface));
        objects[QDBusObjectPath(block("sdd1"))] = crypto;
        Interfaces bare;
        bare[QString(UDisks2::blockInterface)] = QVariantMap{};
        objects[QDBusObjectPath(block("weird"))] = bare;
        service.applyManagedObjects(objects);

        // The name is the last part of the device path, and any zero byte left in it would make
        // this comparison fail.
        QCOMPARE(service.bsdName(block("sdb1")), "sdb1");
        const DiskDescription d = *service.description(block("sdb1"));
        QCOMPARE(d.volumeMountable, true);
        QCOMPARE(d.deviceInternal, false);
        // An empty label is reported as absent, not as an empty name, so callers can tell when to
        // use a substitute.
        QCOMPARE(d.volumeName, std::nullopt);
        QVERIFY(d.volumeUUID.has_value());
        QCOMPARE(d.mediaSize, std::optional<qint64>(qint64(64) << 20));
        // No mount point gives no path, and Drive "/" gives no model; neither turns into an empty
        // value.
        QCOMPARE(d.volumePath, std::nullopt);
        QCOMPARE(d.deviceModel, std::nullopt);

        // The ignore hint takes away mountability but not the disk itself: the description is
        // still there, and the lookup by device name further down still finds it.
        QCOMPARE(service.description(block("sdc1"))->volumeMountable, false);
        QCOMPARE(service.description(block("sdd1"))->volumeMountable, false);
        QCOMPARE(service.description(block("sdd1"))->volumeUUID, std::nullopt);
        // The two queries report absence differently: the device name is an empty string, the
        // description an empty optional.
        QCOMPARE(service.bsdName(block("weird")), QString());
        QCOMPARE(service.description(block("weird")), std::nullopt); // no size: no medium
        QCOMPARE(service.description(block("unknown")), std::nullopt);
        QCOMPARE(service.diskForBsdName("sdc1"), std::optional<QString>(block("sdc1")));
        QCOMPARE(service.diskForBsdName("sdz9"), std::nullopt);
    }

    // A block carries no model or bus itself; these come from the drive object its Drive property
    // points to. A change on the drive therefore has to be reported for the block that refers to
    // it.
    void driveFactsDescribeItsBlocks()
    {
        UDisks2Service service;
        const QString drive = QString(UDisks2::drivesPrefix) + "Samsung_T7";
        UDisks2Service::ManagedObjects objects;
        Interfaces driveObject;
        driveObject[QString(UDisks2::driveInterface)] = QVariantMap{{"Vendor", "Samsung"},
                                                                    {"Model", "Portable SSD T7"},
                                                                    {"ConnectionBus", "usb"},
                                                                    {"Removable", true}};
        objects[QDBusObjectPath(drive)] = driveObject;
        Interfaces media = volume("/dev/sdb1", "Media", "ext4", QUuid::createUuid().toString());
        media[QString(UDisks2::blockInterface)]["Drive"] =
            QVariant::fromValue(QDBusObjectPath(drive));
        objects[QDBusObjectPath(block("sdb1"))] = media;
        service.applyManagedObjects(objects);

        const DiskDescription d = *service.description(block("sdb1"));
        // Vendor and model are joined with one space: "Samsung" and "Portable SSD T7".
        QCOMPARE(d.deviceModel, std::optional<QString>("Samsung Portable SSD T7"));
        QCOMPARE(d.deviceProtocol, std::optional<QString>("usb"));

        // Created only after the enumeration, so it counts nothing but the drive's change.
        QSignalSpy changed(&service, &DiskService::diskDescriptionChanged);
        // Only the model is sent, as a property change carries just what changed. The vendor must
        // survive from the cache, giving "Samsung T9"; replacing the whole map would lose it.
        service.applyPropertiesChanged(drive, QString(UDisks2::driveInterface), {{"Model", "T9"}},
                                       {});
        QCOMPARE(changed.count(), 1);
        // The signal names the block, not the drive, because listeners know disks by their block
        // path.
        QCOMPARE(changed.at(0).at(0).toString(), block("sdb1"));
        QCOMPARE(service.description(block("sdb1"))->deviceModel,
                 std::optional<QString>("Samsung T9"));
    }

    // Follows one disk and its partition from enumeration to the loss of the daemon. The change
    // counter climbs 0, 1, 2, 3 for the repeated disk, the mount and the lost file system, and
    // stays put for the unknown object.
    void eventsFollowTheObjects()
    {
        UDisks2Service service;
        QSignalSpy appeared(&service, &DiskService::diskAppeared);
        QSignalSpy disappeared(&service, &DiskService::diskDisappeared);
        QSignalSpy changed(&service, &DiskService::diskDescriptionChanged);
        QSignalSpy enumerated(&service, &DiskService::enumerated);

        UDisks2Service::ManagedObjects objects;
        objects[QDBusObjectPath(block("loop0"))] = wholeDisk("/dev/loop0");
        objects[QDBusObjectPath(block("loop0p1"))] =
            partitionOf(volume("/dev/loop0p1", "Media", "ext4", QUuid::createUuid().toString()),
                        block("loop0"));
        // The manager and job objects have no block interface, so they must not count as disks:
        // four objects are enumerated, but only two disks appear.
        objects[QDBusObjectPath("/org/freedesktop/UDisks2/Manager")] =
            Interfaces{{"org.freedesktop.UDisks2.Manager", QVariantMap{}}};
        objects[QDBusObjectPath("/org/freedesktop/UDisks2/jobs/1")] =
            Interfaces{{"org.freedesktop.UDisks2.Job", QVariantMap{}}};
        service.applyManagedObjects(objects);
        QCOMPARE(appeared.count(), 2);
        // The end of the enumeration is announced once for the whole answer, not once per object.
        QCOMPARE(enumerated.count(), 1);

        // A known disk reported again (a second enumeration answer) is not new.
        service.applyInterfacesAdded(block("loop0"), wholeDisk("/dev/loop0"));
        QCOMPARE(appeared.count(), 2);
        // A repeated report is passed on as a change, since its properties may differ from the
        // cached ones.
        QCOMPARE(changed.count(), 1);

        // Mount: the property change reaches the cache and is reported.
        service.applyPropertiesChanged(block("loop0p1"), QString(UDisks2::filesystemInterface),
                                       {{"MountPoints", QStringList{"/media/root/Media"}}}, {});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(service.description(block("loop0p1"))->volumePath,
                 std::optional<QUrl>(QUrl::fromLocalFile("/media/root/Media")));
        // A change for an object or interface never seen is ignored.
        service.applyPropertiesChanged(block("nope"), QString(UDisks2::blockInterface),
                                       {{"IdLabel", "X"}}, {});
        QCOMPARE(changed.count(), 2);

        // Losing the file system interface is a change; losing the block is a departure.
        service.applyInterfacesRemoved(block("loop0p1"), {QString(UDisks2::filesystemInterface)});
        QCOMPARE(changed.count(), 3);
        QCOMPARE(service.description(block("loop0p1"))->volumeMountable, false);
        // Two interfaces go in one call, yet the disk may leave only once, which the count below
        // confirms.
        service.applyInterfacesRemoved(block("loop0p1"), {QString(UDisks2::blockInterface),
                                                          QString(UDisks2::partitionInterface)});
        QCOMPARE(disappeared.count(), 1);

        // The daemon went away: everything disappears.
        service.applyServiceLost();
        // Only loop0 was left, so the count rises from 1 to 2. The partition that left earlier
        // must not be reported a second time.
        QCOMPARE(disappeared.count(), 2);
        QCOMPARE(service.description(block("loop0")), std::nullopt);
    }

    // Interfaces removed (and maybe added back) while GetManagedObjects is pending: the answer
    // may still carry them, and only those may be dropped from it.
    void changesDuringEnumeration_data()
    {
        // An event is a sign followed by interface names separated by commas. Names in one event
        // are delivered in one call, so "-a,b" differs from "-a" followed by "-b".
        QTest::addColumn<QStringList>("events"); // "-Interface" removed, "+Interface" added
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("mountable");

        const QString fs(UDisks2::filesystemInterface);
        const QString blk(UDisks2::blockInterface);
        const QString part(UDisks2::partitionInterface);
        QTest::newRow("nothing happens") << QStringList() << true << true;
        QTest::newRow("file system removed") << QStringList{"-" + fs} << true << false;
        QTest::newRow("file system removed and added back (reformat)")
            << QStringList{"-" + fs, "+" + fs} << true << true;
        QTest::newRow("object withdrawn")
            << QStringList{"-" + fs + "," + blk + "," + part} << false << false;
        // Here the block reappears after its removal was noted. The addition has to cancel that
        // note, or the late answer would be stripped of interfaces that exist again.
        QTest::newRow("withdrawn and back")
            << QStringList{"-" + fs + "," + blk + "," + part, "+" + fs + "," + blk + "," + part}
            << true << true;
    }

    // The order is the point: the start is announced, the events arrive, and only then the answer,
    // which was composed before them and still lists everything. Without the announced start the
    // service could not know that removals have to be remembered.
    void changesDuringEnumeration()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, present);
        QFETCH(bool, mountable);

        UDisks2Service service;
        const Interfaces media =
            partitionOf(volume("/dev/loop0p1", "Media", "ext4", QUuid::createUuid().toString()),
                        block("loop0"));
        UDisks2Service::ManagedObjects answer;
        answer[QDBusObjectPath(block("loop0"))] = wholeDisk("/dev/loop0");
        answer[QDBusObjectPath(block("loop0p1"))] = media;

        service.applyEnumerationStarted();
        for (const QString& event : std::as_const(events)) {
            // Drops the sign and splits the rest: "-A,B" becomes the names A and B.
            const QStringList names = event.mid(1).split(u',');
            if (event.startsWith(u'-')) {
                service.applyInterfacesRemoved(block("loop0p1"), names);
            } else {
                // Takes the properties from the original map, so an object that comes back is the
                // same as the one in the answer and only the bookkeeping is tested.
                Interfaces added;
                for (const QString& name : names)
                    added.insert(name, media.value(name));
                service.applyInterfacesAdded(block("loop0p1"), added);
            }
        }
        service.applyManagedObjects(answer);

        const auto description = service.description(block("loop0p1"));
        QCOMPARE(description.has_value(), present);
        // The description may be read only when there is one; in the withdrawn case the optional
        // is empty.
        if (present)
            QCOMPARE(description->volumeMountable, mountable);
        // The whole disk is never collateral damage.
        QVERIFY(service.description(block("loop0")).has_value());
    }

    void mediumArrivingInAnExistingDevice()
    {
        // Loop devices and card readers exist before a medium does; the medium is the disk.
        UDisks2Service service;
        QSignalSpy appeared(&service, &DiskService::diskAppeared);
        QSignalSpy disappeared(&service, &DiskService::diskDisappeared);
        Interfaces empty = volume("/dev/loop7", "", "", "");
        // Size zero is what marks a device as empty. The block object exists and has a device
        // name, but no disk may appear for it.
        empty[QString(UDisks2::blockInterface)]["Size"] = qulonglong(0);
        empty[QString(UDisks2::blockInterface)]["IdUsage"] = "";
        empty.remove(QString(UDisks2::filesystemInterface));
        service.applyManagedObjects({{QDBusObjectPath(block("loop7")), empty}});
        QCOMPARE(appeared.count(), 0);

        // The medium arrives in two messages, first the block's new properties and then the file
        // system interface. Together they may announce one disk only, and the final description
        // must combine both.
        service.applyPropertiesChanged(
            block("loop7"), QString(UDisks2::blockInterface),
            {{"Size", qulonglong(16) << 20},
             {"IdUsage", "filesystem"},
             {"IdType", "ext4"},
             {"IdLabel", "Card"},
             {"IdUUID", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
            {});
        service.applyInterfacesAdded(
            block("loop7"),
            {{QString(UDisks2::filesystemInterface), QVariantMap{{"MountPoints", QStringList()}}}});
        QCOMPARE(appeared.count(), 1);
        QCOMPARE(service.description(block("loop7"))->volumeName, std::optional<QString>("Card"));
        QCOMPARE(service.description(block("loop7"))->volumeMountable, true);

        // Only the size changes; label, type and file system interface stay cached. The size alone
        // must make the disk disappear, even though its D-Bus object remains.
        service.applyPropertiesChanged(block("loop7"), QString(UDisks2::blockInterface),
                                       {{"Size", qulonglong(0)}}, {});
        QCOMPARE(disappeared.count(), 1);
        QCOMPARE(service.description(block("loop7")), std::nullopt);
    }

    // The walk goes from a cleartext block to its encrypted partition and from a partition to its
    // table. For dm_2d0 the steps are dm_2d0, sdb1, sdb, and the result is the device name "sdb",
    // not an object path.
    void wholeDiskWalk()
    {
        UDisks2Service service;
        UDisks2Service::ManagedObjects objects;
        objects[QDBusObjectPath(block("sdb"))] = wholeDisk("/dev/sdb");
        objects[QDBusObjectPath(block("sdb1"))] =
            partitionOf(volume("/dev/sdb1", "", "crypto_LUKS", ""), block("sdb"));
        Interfaces cleartext =
            volume("/dev/dm-0", "Secret", "ext4", QUuid::createUuid().toString());
        cleartext[QString(UDisks2::blockInterface)]["CryptoBackingDevice"] =
            QVariant::fromValue(QDBusObjectPath(block("sdb1")));
        objects[QDBusObjectPath(block("dm_2d0"))] = cleartext;
        // Belongs to no table and has no backing device, so the walk ends where it began and the
        // volume is its own whole disk.
        objects[QDBusObjectPath(block("loop5"))] = volume("/dev/loop5", "Whole", "ext4", "");
        // Two partitions that claim each other as table: must end, not hang.
        objects[QDBusObjectPath(block("x1"))] =
            partitionOf(volume("/dev/x1", "", "ext4", ""), block("x2"));
        objects[QDBusObjectPath(block("x2"))] =
            partitionOf(volume("/dev/x2", "", "ext4", ""), block("x1"));
        // The table's object is unknown. The result must be empty rather than the last block
        // reached, since a partition is not a whole disk.
        objects[QDBusObjectPath(block("orphan1"))] =
            partitionOf(volume("/dev/orphan1", "", "ext4", ""), block("gone"));
        service.applyManagedObjects(objects);

        QCOMPARE(service.outermostWholeDisk(block("dm_2d0")), std::optional<QString>("sdb"));
        QCOMPARE(service.outermostWholeDisk(block("sdb1")), std::optional<QString>("sdb"));
        QCOMPARE(service.outermostWholeDisk(block("loop5")), std::optional<QString>("loop5"));
        QCOMPARE(service.outermostWholeDisk(block("x1")), std::nullopt);
        QCOMPARE(service.outermostWholeDisk(block("orphan1")), std::nullopt);
    }

    // An encrypted partition is the disk; its cleartext block, while it exists, is where the
    // file system is, and never a disk of its own.
    void encryptedContainerIsOneDisk()
    {
        const QString luks = "3f0e8a52-9c1d-4b7e-a0f4-5d2c6b1e7a90";
        UDisks2Service service;
        QSignalSpy appeared(&service, &DiskService::diskAppeared);
        QSignalSpy disappeared(&service, &DiskService::diskDisappeared);
        QSignalSpy changed(&service, &DiskService::diskDescriptionChanged);
        UDisks2Service::ManagedObjects objects;
        objects[QDBusObjectPath(block("sdb"))] = wholeDisk("/dev/sdb");
        Interfaces container =
            partitionOf(volume("/dev/sdb1", "", "crypto_LUKS", luks), block("sdb"));
        container[QString(UDisks2::blockInterface)]["IdUsage"] = "crypto";
        container.remove(QString(UDisks2::filesystemInterface));
        // The Encrypted interface is what makes the block a container that can be unlocked; "/"
        // means no cleartext device exists yet.
        container[QString(UDisks2::encryptedInterface)] =
            QVariantMap{{"CleartextDevice", QVariant::fromValue(QDBusObjectPath("/"))}};
        objects[QDBusObjectPath(block("sdb1"))] = container;
        service.applyManagedObjects(objects);
        QCOMPARE(appeared.count(), 2);

        DiskDescription locked = *service.description(block("sdb1"));
        QCOMPARE(locked.encryption, std::optional<QString>("LUKS"));
        QCOMPARE(locked.locked, true);
        // Mountable while locked: the container is offered like any volume, although it has no
        // file system interface of its own.
        QCOMPARE(locked.volumeMountable, true);
        QCOMPARE(locked.volumeUUID, std::optional(QUuid::fromString(luks)));
        QCOMPARE(locked.volumePath, std::nullopt);
        QCOMPARE(service.cleartextOf(block("sdb1")), std::nullopt);

        // Unlocked: the cleartext block arrives, mounted a moment later.
        Interfaces cleartext = volume("/dev/dm-0", "Vault", "ext4", QUuid::createUuid().toString());
        // This back reference is the only link between the two blocks. The container's
        // CleartextDevice stays "/" throughout the test, so the service has to find the open side
        // from the cleartext block.
        cleartext[QString(UDisks2::blockInterface)]["CryptoBackingDevice"] =
            QVariant::fromValue(QDBusObjectPath(block("sdb1")));
        service.applyInterfacesAdded(block("dm_2d0"), cleartext);
        // The new block adds no disk; it shows up as one change of the container. Looking it up by
        // its own device name must fail as well.
        QCOMPARE(appeared.count(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(service.diskForBsdName("dm-0"), std::nullopt);
        service.applyPropertiesChanged(block("dm_2d0"), QString(UDisks2::filesystemInterface),
                                       {{"MountPoints", QStringList{"/media/root/Vault"}}}, {});
        QCOMPARE(changed.count(), 2);
        DiskDescription open = *service.description(block("sdb1"));
        QCOMPARE(open.locked, false);
        // Once open, name and path come from the cleartext volume, but the id stays that of the
        // container. Taking the inner file system's id would make the drive look like another one
        // after unlocking.
        QCOMPARE(open.volumeName, std::optional<QString>("Vault"));
        QCOMPARE(open.volumeUUID, locked.volumeUUID); // the same drive
        QCOMPARE(open.volumePath, std::optional(QUrl::fromLocalFile("/media/root/Vault")));
        QCOMPARE(service.cleartextOf(block("sdb1")), std::optional(block("dm_2d0")));

        // Locked again: the cleartext object goes, and its disk is told.
        service.applyInterfacesRemoved(block("dm_2d0"), {QString(UDisks2::blockInterface),
                                                         QString(UDisks2::filesystemInterface)});
        // The cleartext block was never announced as a disk, so its removal must not be reported
        // as a departure, only as the container's third change.
        QCOMPARE(disappeared.count(), 0);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(service.description(block("sdb1"))->locked, true);
        QCOMPARE(service.description(block("sdb1"))->volumePath, std::nullopt);
    }

    // A VeraCrypt header carries no identifier: the partition's own stands for it, so the
    // drive keeps one id from one plug-in to the next.
    void containerWithoutIdentifier()
    {
        UDisks2Service service;
        UDisks2Service::ManagedObjects objects;
        objects[QDBusObjectPath(block("sdb"))] = wholeDisk("/dev/sdb");
        Interfaces container =
            partitionOf(volume("/dev/sdb1", "", "crypto_TCRYPT", ""), block("sdb"));
        container[QString(UDisks2::blockInterface)]["IdUsage"] = "crypto";
        container[QString(UDisks2::partitionInterface)]["UUID"] =
            "0d9a7e31-5b2c-4f60-9e8d-1c2b3a4d5e6f";
        container.remove(QString(UDisks2::filesystemInterface));
        // Even without a CleartextDevice entry the container counts as locked.
        container[QString(UDisks2::encryptedInterface)] = QVariantMap{};
        objects[QDBusObjectPath(block("sdb1"))] = container;
        service.applyManagedObjects(objects);
        const DiskDescription d = *service.description(block("sdb1"));
        QCOMPARE(d.encryption, std::optional<QString>("VeraCrypt"));
        QCOMPARE(d.locked, true);
        QVERIFY(d.volumeUUID.has_value());
        QCOMPARE(d.volumeUUID,
                 QUuid::fromString(QStringLiteral("0d9a7e31-5b2c-4f60-9e8d-1c2b3a4d5e6f")));
        // On an MBR disk the partition's id is "disk signature-number": a name-based one.
        container[QString(UDisks2::partitionInterface)]["UUID"] = "5a0c1e2f-01";
        // Sends the full set again with another partition id, so the cached one has to be
        // replaced. The expected value is built with the type name "crypto-partition", which is
        // part of the hash: changing that word would change the ids of such drives.
        service.applyInterfacesAdded(block("sdb1"), container);
        QCOMPARE(service.description(block("sdb1"))->volumeUUID,
                 VolumeUuid::fromFilesystem("crypto-partition", "5a0c1e2f-01"));
    }

    // Method, error name and text decide together, because udisksd uses the same Failed name for
    // many causes. The kind travels as an int, which needs no metatype declaration.
    void errorsOfEncryption_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        using K = DiskError::Kind;
        const QString failed = "org.freedesktop.UDisks2.Error.Failed";
        QTest::newRow("wrong passphrase")
            << "Unlock" << failed
            << "Error unlocking /dev/sdb1: Failed to activate device: Operation not permitted"
            << int(K::wrongPassphrase);
        QTest::newRow("wrong passphrase, newer libblockdev")
            << "Unlock" << failed
            << "Error unlocking /dev/sdb1: Failed to activate device: Incorrect passphrase."
            << int(K::wrongPassphrase);
        QTest::newRow("unlock fails otherwise")
            << "Unlock" << failed << "Device /dev/sdb1 is already unlocked as /dev/dm-0"
            << int(K::other);
        // Here the error name is enough: missing authorization must not be mistaken for a wrong
        // passphrase, although the method is Unlock.
        QTest::newRow("unlock not authorized")
            << "Unlock"
            << "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"
            << "Not authorized to perform operation" << int(K::notPermitted);
        QTest::newRow("same text from another method is no passphrase")
            << "Mount" << failed << "Error mounting: Operation not permitted" << int(K::other);
        QTest::newRow("lock while in use")
            << "Lock" << failed
            << "Error locking /dev/dm-0 (/dev/sdb1): Failed to deactivate device: Device or "
               "resource busy"
            << int(K::busy);
        // Shares method and error name with the row above, so only the text keeps it from counting
        // as busy.
        QTest::newRow("lock of a locked device")
            << "Lock" << failed << "Device /dev/sdb1 is not unlocked" << int(K::other);
        QTest::newRow("busy unmount")
            << "Unmount"
            << "org.freedesktop.UDisks2.Error.DeviceBusy"
            << "Error unmounting /dev/dm-0: target is busy" << int(K::busy);
    }

    void errorsOfEncryption()
    {
        QFETCH(QString, method);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, kind);
        const DiskError error =
            UDisks2Requests::diskError(QDBusError(QDBusMessage::createError(name, text)), method);
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.name, name);
        QCOMPARE(error.text, text); // the raw text is kept
        // The message is compared as a whole, so the system's raw text must not be added to it; it
        // remains available in the text field.
        if (error.kind == DiskError::Kind::wrongPassphrase)
            QCOMPARE(error.message(), "The passphrase is not correct.");
    }

    // udisksd answers a request whose goal someone else reached meanwhile with an error: the
    // request counts as done, so an eject goes on to power the disk down. Every other answer
    // stays a failure.
    void goalAlreadyReached_data()
    {
        // A goal counts as reached only for the right pair of method and error name. The last two
        // rows swap the pairs to show that neither is enough alone.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reached");
        const QString notMounted = "org.freedesktop.UDisks2.Error.NotMounted";
        const QString alreadyMounted = "org.freedesktop.UDisks2.Error.AlreadyMounted";
        QTest::newRow("unmount of an unmounted volume")
            << "Unmount" << notMounted << "Device `/dev/sdb1' is not mounted" << true;
        QTest::newRow("mount of a mounted volume")
            << "Mount" << alreadyMounted << "Device /dev/sdb1 is already mounted at `/media/a'"
            << true;
        QTest::newRow("busy unmount") << "Unmount"
                                      << "org.freedesktop.UDisks2.Error.DeviceBusy"
                                      << "Error unmounting /dev/sdb1: target is busy" << false;
        QTest::newRow("unmount failing otherwise")
            << "Unmount"
            << "org.freedesktop.UDisks2.Error.Failed"
            << "Error unmounting /dev/sdb1: Input/output error" << false;
        QTest::newRow("not mounted is no answer to a mount")
            << "Mount" << notMounted << "Device `/dev/sdb1' is not mounted" << false;
        QTest::newRow("already mounted is no answer to an unmount")
            << "Unmount" << alreadyMounted << "Device /dev/sdb1 is already mounted" << false;
    }

    // Runs the two steps in sequence: the D-Bus error is first translated, then judged. Both steps
    // need the method, so the same value goes to each.
    void goalAlreadyReached()
    {
        QFETCH(QString, method);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, reached);
        const DiskError error =
            UDisks2Requests::diskError(QDBusError(QDBusMessage::createError(name, text)), method);
        QCOMPARE(UDisks2Requests::goalReached(error, method), reached);
    }
};

// Uses a core application without a GUI, so no display is needed. As the class with Q_OBJECT is
// defined in this source file, its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestUDisks2Service)
#include "tst_udisks2service.moc"
