/*
 * Tests the rules that turn raw mount errors, drive health figures, free space and mount table
 * lines into classifications and the sentences a user reads. The functions under test are called
 * directly with plain values, so the tests need no service, device or shared state. Most come as a
 * pair: a table of inputs with expected results, and a function that runs once per row. Wording is
 * mostly checked by title and a telling fragment of the body, which leaves the rest of a sentence
 * free to change. Further tests cover the substitute volume ids and their stability.
 */
#include "disks/VolumeTrouble.h"
#include "disks/VolumeUuid.h"
#include "platform/MountTable.h"

#include <QTest>

using Kind = DiskError::Kind;
// QTest columns and QFETCH store values in QVariant, which requires the type to be declared. The
// declarations have to stand at global scope and before the first use.
Q_DECLARE_METATYPE(DiskError::Kind)
Q_DECLARE_METATYPE(DiskError)
Q_DECLARE_METATYPE(Drive::Health)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestVolumeTrouble : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Several texts share phrases, so the rows pin which phrase wins. The first contains the
    // generic "wrong fs type" sentence as well as the hibernation notice, and the more specific
    // notice must decide.
    void refusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        // The texts udisksd passes on from ntfs-3g, the kernel and mount(8).
        QTest::newRow("ntfs-3g hibernated")
            << "Error mounting /dev/sdb1 at /media/root/Rushes: wrong fs type, bad option, bad "
               "superblock on /dev/sdb1, missing codepage or helper program, or other error\n"
               "Windows is hibernated, refused to mount."
            << Kind::hibernated;
        QTest::newRow("ntfs-3g fast startup")
            << "The disk contains an unclean file system (0, 0).\nMetadata kept in Windows "
               "cache, refused to mount."
            << Kind::hibernated;
        // Starts with the same "unclean file system" sentence as the row above; only what follows
        // differs. The cache or hibernation wording therefore has to take precedence over
        // "unclean".
        QTest::newRow("ntfs-3g dirty") << "The disk contains an unclean file system (0, 0).\n"
                                          "The file system wasn't safely closed on Windows."
                                       << Kind::unclean;
        QTest::newRow("ntfs3 dirty")
            << "ntfs3: sdb1: volume is dirty and \"force\" flag is not set!" << Kind::unclean;
        QTest::newRow("apfs") << "Error mounting /dev/sdb2 at /media/x: unknown filesystem "
                                 "type 'apfs'"
                              << Kind::unsupported;
        QTest::newRow("not in kernel")
            << "Filesystem type zfs_member not configured in kernel." << Kind::unsupported;
        // The generic sentence on its own names no cause, so it stays "other"; the writing test
        // further down handles it together with the file system type.
        QTest::newRow("generic superblock")
            << "wrong fs type, bad option, bad superblock on /dev/sdc1" << Kind::other;
        QTest::newRow("empty") << "" << Kind::other;
    }
    void refusals()
    {
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QCOMPARE(VolumeTrouble::mountRefusal(text), kind);
    }

    // The body column holds only a fragment that has to occur, while the title is compared in
    // full.
    void refusalWords_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("filesystem");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bodyHas");
        QTest::addColumn<bool>("readOnlyOffered");
        QTest::newRow("hibernated") << Kind::hibernated << "ntfs"
                                    << "\u201cRushes\u201d was not shut down cleanly by Windows"
                                    << "read-only" << true;
        QTest::newRow("unclean exfat") << Kind::unclean << "exfat"
                                       << "\u201cRushes\u201d needs checking"
                                       << "Its exFAT file system" << true;
        // Without a known type the sentence must still read well, so the type name drops out: "Its
        // file system" instead of "Its exFAT file system".
        QTest::newRow("unclean unknown type") << Kind::unclean << ""
                                              << "\u201cRushes\u201d needs checking"
                                              << "Its file system was" << true;
        QTest::newRow("apfs") << Kind::unsupported << "apfs"
                              << "Linux can't open \u201cRushes\u201d"
                              << "formatted as APFS" << false;
        // Names have their own spelling and are not simply put in capitals: "apfs" is shown as
        // APFS, but this one as ReFS.
        QTest::newRow("refs") << Kind::unsupported << "ReFS"
                              << "Linux can't open \u201cRushes\u201d"
                              << "formatted as ReFS" << false;
    }
    void refusalWords()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, filesystem);
        QFETCH(QString, title);
        QFETCH(QString, bodyHas);
        QFETCH(bool, readOnlyOffered);
        // The raw text is a dummy on purpose: with these kinds the words must follow from kind and
        // file system alone.
        const auto words = VolumeTrouble::refusalWords(
            {kind, QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), QStringLiteral("raw"),
             filesystem},
            QStringLiteral("Rushes"));
        QVERIFY(words);
        QCOMPARE(words->title, title);
        QVERIFY2(words->body.contains(bodyHas), qPrintable(words->body));
        // The offer depends on the kind only. An unsupported file system cannot be opened
        // read-only either, so nothing is offered there.
        QCOMPARE(VolumeTrouble::offersReadOnly(kind), readOnlyOffered);
    }

    // mount(8)'s catch-all answer for a Linux file system: the read-only way out, in words of
    // its own (the kernel's reason is only in its log); for any other type, or another text, the
    // service's text stays as it is.
    void refusedForWriting_data()
    {
        // Three conditions must hold together: kind "other", an ext type in either letter case,
        // and the catch-all text. The negative rows break one of them at a time.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("filesystem");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        const QString catchAll = "Error mounting /dev/sdb1 at /media/root/Newer: wrong fs type, "
                                 "bad option, bad superblock on /dev/sdb1, missing codepage or "
                                 "helper program, or other error";
        QTest::newRow("ext4") << int(Kind::other) << "ext4" << catchAll << true;
        QTest::newRow("ext3") << int(Kind::other) << "ext3" << catchAll << true;
        QTest::newRow("ext2 upper case") << int(Kind::other) << "EXT2" << catchAll << true;
        QTest::newRow("xfs") << int(Kind::other) << "xfs" << catchAll << false;
        QTest::newRow("type unknown") << int(Kind::other) << "" << catchAll << false;
        QTest::newRow("ntfs hibernated") << int(Kind::hibernated) << "ntfs" << catchAll << false;
        QTest::newRow("ext4 asking for e2fsck")
            << int(Kind::unclean) << "ext4" << catchAll << false;
        // Right type and right kind, but a specific text. The reason is known here, so the guess
        // about writing must not replace it.
        QTest::newRow("ext4, another failure")
            << int(Kind::other) << "ext4"
            << "mount(2) system call failed: Structure needs cleaning" << false;
        QTest::newRow("ext4 busy") << int(Kind::busy) << "ext4" << catchAll << false;
    }
    void refusedForWriting()
    {
        QFETCH(int, kind);
        QFETCH(QString, filesystem);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        // The order is kind, error name, text, file system. The error name is the same for all
        // rows and so cannot be what decides.
        const DiskError error{Kind(kind), "org.freedesktop.UDisks2.Error.Failed", text, filesystem};
        QCOMPARE(VolumeTrouble::refusedForWriting(error), refused);
        const auto words = VolumeTrouble::refusalWords(error, "Newer");
        // For the negative rows, an error of kind "other" must get no words at all. Other kinds,
        // such as hibernated, may have words of their own, so nothing is demanded of them here.
        if (!refused) {
            QVERIFY(!words || Kind(kind) != Kind::other);
            return;
        }
        QVERIFY(words);
        QCOMPARE(words->title, QStringLiteral("\u201cNewer\u201d can't be opened for writing"));
        QVERIFY2(words->body.contains("Open it read-only"), qPrintable(words->body));
        // The name is taken from the same function the words use, so the row with "EXT2" checks
        // the display form rather than the raw input.
        QVERIFY(words->body.contains(VolumeTrouble::filesystemName(filesystem) + " file system"));
        // The message a script gets: the words, then the service's text.
        QVERIFY(error.message().startsWith(words->body));
        QVERIFY(error.message().endsWith("(The system said: " + text + ")"));
    }

    // udisksd's answer when ntfs-3g refuses an inconsistent NTFS volume names no driver: where
    // the file system's repair tool is here its driver is too, and the volume needs checking.
    void refusalHere_data()
    {
        // Exactly one combination changes the kind: unsupported, NTFS, and a repair tool present.
        // The other rows vary one of these and must come back as they went in.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("filesystem");
        QTest::addColumn<bool>("canRepair");
        QTest::addColumn<int>("here");
        const int unsupported = int(Kind::unsupported);
        QTest::newRow("ntfs with ntfsfix") << unsupported << "ntfs" << true << int(Kind::unclean);
        QTest::newRow("ntfs without ntfs-3g") << unsupported << "ntfs" << false << unsupported;
        QTest::newRow("apfs, whatever the tools") << unsupported << "apfs" << true << unsupported;
        QTest::newRow("type unknown") << unsupported << "" << false << unsupported;
        QTest::newRow("other stays") << int(Kind::other) << "ntfs" << true << int(Kind::other);
        QTest::newRow("hibernated stays")
            << int(Kind::hibernated) << "ntfs" << true << int(Kind::hibernated);
    }
    void refusalHere()
    {
        QFETCH(int, kind);
        QFETCH(QString, filesystem);
        QFETCH(bool, canRepair);
        QFETCH(int, here);
        // The text mentions ntfs in all rows, even for apfs and the unknown type. The file system
        // field therefore has to decide, not the text.
        const DiskError error{Kind(kind), "org.freedesktop.UDisks2.Error.Failed",
                              "Error mounting /dev/sdb1 at /media/root/Broken: Filesystem type "
                              "ntfs3,ntfs not configured in kernel.",
                              filesystem};
        const DiskError result = VolumeTrouble::refusalHere(error, canRepair);
        QCOMPARE(int(result.kind), here);
        // Only the kind may be rewritten; text and file system are still needed for the message
        // and for later decisions.
        QCOMPARE(result.text, error.text);
        QCOMPARE(result.filesystem, error.filesystem);
    }

    void otherErrorsKeepTheirOwnText()
    {
        const DiskError error{Kind::other, QStringLiteral("org.freedesktop.UDisks2.Error.Failed"),
                              QStringLiteral("No medium found")};
        // With no words available, the message falls back to the system's text as it is, without
        // the "The system said" frame.
        QVERIFY(!VolumeTrouble::refusalWords(error, QStringLiteral("X")));
        QCOMPARE(error.message(), QStringLiteral("No medium found"));
        // A known refusal says it in words and keeps the raw text after them.
        const DiskError hibernated{Kind::hibernated, error.name,
                                   QStringLiteral("Windows is hibernated, refused to mount."),
                                   QStringLiteral("ntfs")};
        QVERIFY(hibernated.message().startsWith(QStringLiteral("Windows is hibernated or used")));
        QVERIFY(hibernated.message().endsWith(
            QStringLiteral("(The system said: Windows is hibernated, refused to mount.)")));
    }

    void readOnlyWords_data()
    {
        // A write-protected medium outranks the file system's own reasons: "hfsplus" gives the
        // journal explanation with false, but the write-protection one with true.
        QTest::addColumn<QString>("filesystem");
        QTest::addColumn<bool>("medium");
        QTest::addColumn<QString>("bodyHas");
        QTest::newRow("journaled hfs+")
            << "hfsplus" << false << "Mac drives with a journal, and locked ones, open read-only";
        QTest::newRow("ntfs on request") << "ntfs" << false << "Windows did not shut it down";
        QTest::newRow("write-protected") << "exfat" << true << "write-protected";
        QTest::newRow("write-protected hfs+") << "hfsplus" << true << "write-protected";
        QTest::newRow("disc image") << "iso9660" << false << "disc image (ISO 9660)";
        QTest::newRow("ext4 after errors") << "ext4" << false << "its EXT4 file system";
    }
    void readOnlyWords()
    {
        QFETCH(QString, filesystem);
        QFETCH(bool, medium);
        QFETCH(QString, bodyHas);
        // Unlike the refusal words, these are returned directly and not as an optional: a
        // read-only volume gets an explanation whatever its type.
        const auto words =
            VolumeTrouble::readOnlyWords(filesystem, medium, QStringLiteral("Rushes"));
        QCOMPARE(words.title, QStringLiteral("\u201cRushes\u201d opened read-only"));
        QVERIFY2(words.body.contains(bodyHas), qPrintable(words.body));
    }

    // After a refusal the user chose to open it read-only: the refusal's reason, not a guess.
    void readOnlyOnRequestWords_data()
    {
        QTest::addColumn<DiskError>("error");
        QTest::addColumn<QString>("bodyHas");
        const QString failed = QStringLiteral("org.freedesktop.UDisks2.Error.Failed");
        QTest::newRow("hibernated ntfs")
            << DiskError(Kind::hibernated, failed, "Windows is hibernated", "ntfs")
            << "as you chose: Windows did not shut it down fully";
        // The raw text speaks of a missing driver, yet the kind says "unclean". The kind has to
        // win, as this is the form an error takes after the repair tool check has reclassified it.
        QTest::newRow("needs checking")
            << DiskError(Kind::unclean, failed, "not configured in kernel", "ntfs")
            << "as you chose: its file system needs checking";
        // The kind is only "other" here, so the reason has to be recognized from the ext type and
        // the catch-all text, as in the test for writing above.
        QTest::newRow("newer ext4")
            << DiskError(Kind::other, failed,
                         "Error mounting /dev/sdb1 at /media/root/Newer: wrong fs type, bad "
                         "option, bad superblock on /dev/sdb1, missing codepage or helper "
                         "program, or other error",
                         "ext4")
            << "as you chose: Linux here cannot write its EXT4 file system";
        // A default error stands for "no refusal happened": the sentence then gives no reason and
        // goes straight on to what is still possible.
        QTest::newRow("still has errors after a repair")
            << DiskError() << "It was opened read-only, as you chose. Files can be copied";
    }
    void readOnlyOnRequestWords()
    {
        QFETCH(DiskError, error);
        QFETCH(QString, bodyHas);
        const auto words = VolumeTrouble::readOnlyOnRequestWords(error, QStringLiteral("Rushes"));
        QCOMPARE(words.title, QStringLiteral("\u201cRushes\u201d opened read-only"));
        QVERIFY2(words.body.contains(bodyHas), qPrintable(words.body));
        // "usually because" would introduce a presumed cause. After a refusal the cause is known
        // or left out, so that phrase must not appear.
        QVERIFY2(!words.body.contains(QLatin1String("usually because")), qPrintable(words.body));
    }

    void health_data()
    {
        QTest::addColumn<std::optional<bool>>("failing");
        QTest::addColumn<std::optional<qint64>>("badSectors");
        QTest::addColumn<Drive::Health>("health");
        // An empty optional means the drive reported nothing, which is different from false: no
        // data gives "unknown", while false with 0 bad sectors gives "good".
        const std::optional<bool> none;
        QTest::newRow("no data") << none << std::optional<qint64>() << Drive::Health::unknown;
        QTest::newRow("healthy") << std::optional(false) << std::optional<qint64>(0)
                                 << Drive::Health::good;
        // This row and the next sit on both sides of the limit: one sector fewer is still good,
        // the limit itself is already too many. Both use the constant, so they hold if its value
        // changes.
        QTest::newRow("a few bad sectors")
            << std::optional(false) << std::optional<qint64>(VolumeTrouble::badSectorLimit - 1)
            << Drive::Health::good;
        QTest::newRow("too many bad sectors")
            << std::optional(false) << std::optional<qint64>(VolumeTrouble::badSectorLimit)
            << Drive::Health::badSectors;
        QTest::newRow("failing") << std::optional(true) << std::optional<qint64>(0)
                                 << Drive::Health::failing;
        // The drive's own verdict outranks the sector count, as failing is the more serious
        // message.
        QTest::newRow("failing and bad sectors")
            << std::optional(true) << std::optional<qint64>(500) << Drive::Health::failing;
    }
    void health()
    {
        QFETCH(std::optional<bool>, failing);
        QFETCH(std::optional<qint64>, badSectors);
        QFETCH(Drive::Health, health);
        QCOMPARE(VolumeTrouble::healthOf(failing, badSectors), health);
        Drive drive;
        drive.name = QStringLiteral("Rushes");
        drive.health = health;
        // Words exist only for the two bad states. Unknown health must stay silent too, or drives
        // that report nothing would cause a warning.
        const bool told = health == Drive::Health::failing || health == Drive::Health::badSectors;
        QCOMPARE(VolumeTrouble::healthWords(drive).has_value(), told);
    }

    void lowSpace_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("low");
        // Decimal gigabytes. The limit is the smaller of 5 % and 10 GB; the two meet at a volume
        // of 200 GB, where 5 % is exactly 10 GB.
        const qint64 gb = 1'000'000'000;
        // 5 % of a small volume; 10 GB of a large one (5 % of 4 TB would be 200 GB).
        QTest::newRow("small, above 5 %") << 6 * gb << 100 * gb << false;
        // Exactly at the limit is not low yet: 5 GB of 100 GB passes, and one byte less does not.
        // The subtraction in the next row binds tighter than the stream operator, so 4999999999 is
        // a single cell.
        QTest::newRow("small, at 5 %") << 5 * gb << 100 * gb << false;
        QTest::newRow("small, below 5 %") << 5 * gb - 1 << 100 * gb << true;
        // 100 GB of 4000 GB is 2.5 %, which would be low by percentage alone. The 10 GB cap keeps
        // such large volumes quiet.
        QTest::newRow("large, 100 GB free") << 100 * gb << 4000 * gb << false;
        QTest::newRow("large, below 10 GB") << 10 * gb - 1 << 4000 * gb << true;
        // A total of zero means the figures are missing, so no warning may follow. The explicit
        // qint64 is needed because a plain 0 is an int and would not match the column's type.
        QTest::newRow("no figures") << qint64(0) << qint64(0) << false;
    }
    void lowSpace()
    {
        QFETCH(qint64, free);
        QFETCH(qint64, total);
        QFETCH(bool, low);
        QCOMPARE(VolumeTrouble::isLowOnSpace({free, total}), low);
    }

    // The arguments are type, partition UUID, drive serial and partition number. Ids made here
    // have to come out the same on every call, since equal inputs must lead to the same volume.
    void fallbackIds()
    {
        const auto gpt = VolumeUuid::fallback(
            QStringLiteral("hfsplus"), QStringLiteral("0fc63daf-8483-4772-8e79-3d69d8477de4"),
            QStringLiteral("SER1"), 2);
        // The partition's UUID alone decides, in either case; the serial does not count then.
        QVERIFY(gpt);
        // Type and UUID are in capitals, and serial and number differ, yet the id must be equal:
        // letter case is evened out and the last two are ignored while a partition UUID exists.
        QCOMPARE(VolumeUuid::fallback(QStringLiteral("HFSPLUS"),
                                      QStringLiteral("0FC63DAF-8483-4772-8E79-3D69D8477DE4"),
                                      QStringLiteral("OTHER"), 7),
                 gpt);
        // The partition's UUID is hashed rather than passed on, so the volume's id cannot be
        // confused with the partition's.
        QVERIFY(*gpt != QUuid(QStringLiteral("0fc63daf-8483-4772-8e79-3d69d8477de4")));
        // Without one: the drive's serial, the partition's number and the type.
        const auto apm =
            VolumeUuid::fallback(QStringLiteral("hfsplus"), {}, QStringLiteral("SER1"), 2);
        QVERIFY(apm);
        QCOMPARE(VolumeUuid::fallback(QStringLiteral("hfsplus"), {}, QStringLiteral("SER1"), 2),
                 apm);
        // From here on one input changes at a time, first the number, then the type, then the
        // serial. Each must lead to another id, which proves that all three go into it.
        QVERIFY(VolumeUuid::fallback(QStringLiteral("hfsplus"), {}, QStringLiteral("SER1"), 3) !=
                apm);
        QVERIFY(VolumeUuid::fallback(QStringLiteral("vfat"), {}, QStringLiteral("SER1"), 2) != apm);
        QVERIFY(VolumeUuid::fallback(QStringLiteral("hfsplus"), {}, QStringLiteral("SER2"), 2) !=
                apm);
        // Nothing stable at all: no id.
        QVERIFY(!VolumeUuid::fallback(QStringLiteral("hfsplus"), {}, {}, 1));
    }

    void mountTableReadOnly_data()
    {
        // Lines have the mountinfo layout: mount options come sixth, and after the lone hyphen
        // follow type, source and the file system's own options. "ro" in either option list makes
        // the entry read-only.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("rw") << QByteArray("36 35 8:17 / /media/a rw,nosuid - ext4 /dev/sdb1 rw")
                            << false;
        QTest::newRow("mount ro") << QByteArray(
                                         "36 35 8:17 / /media/a ro,nosuid - ntfs /dev/sdb1 rw")
                                  << true;
        // The kernel opened the file system itself read-only (journaled HFS+).
        QTest::newRow("super ro")
            << QByteArray("36 35 8:17 / /media/a rw,nosuid shared:1 - hfsplus /dev/sdb1 "
                          "ro,umask=22")
            << true;
        // Options have to be compared as whole words between commas. A plain search for "ro" would
        // find it in "errors=remount-ro" and report a writable volume as read-only.
        QTest::newRow("a word with ro inside")
            << QByteArray("36 35 8:17 / /media/a rw,nosuid - vfat /dev/sdb1 rw,errors=remount-ro")
            << false;
    }
    void mountTableReadOnly()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, readOnly);
        const QList<MountTable::Entry> entries = MountTable::parse(line);
        // Has to come before the entry is read: first() on an empty list is not allowed, and this
        // check ends the test if the line was not understood.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().readOnly, readOnly);
    }
};

// Needs no GUI application, since only values and texts are compared. The moc code included below
// belongs to the class defined above and must follow it.
QTEST_GUILESS_MAIN(TestVolumeTrouble)
#include "tst_volumetrouble.moc"
