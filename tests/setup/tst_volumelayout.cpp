/*
 * Checks the arithmetic and the rules that turn a drive template into a partition table, without
 * touching a disk: a disk is just a name and a size in bytes here. VolumeLayout::plan() takes the
 * scheme, the volumes and that disk, and gives back either a finished layout or the message that
 * refuses it. The tests read sizes, offsets, types and labels from the layout, or compare the
 * message word for word. The parts that can be asked on their own, such as size parsing, label
 * cutting, the description and the clash check, are also tested directly, so that they agree with
 * what the plan does.
 */
#include "setup/SizeText.h"
#include "setup/VolumeLayout.h"

#include <QTest>

// How a template becomes partitions: size texts, the schemes, equal shares of what fixed sizes
// leave, labels cut to what file systems hold, and every refusal that must come before erasing.
class TestVolumeLayout : public QObject
{
    Q_OBJECT

    static constexpr qint64 MiB = VolumeLayout::alignment;

    using Volume = DriveTemplate::Volume;

    // Passing std::nullopt leaves a size unset, which is different from an empty text: an unset
    // quota lets the reserve decide, and with neither set the volume shares what is left.
    static Volume sized(const QString& name, std::optional<QString> quota,
                        std::optional<QString> reserve = std::nullopt)
    {
        Volume v{name};
        v.quota = std::move(quota);
        v.reserve = std::move(reserve);
        return v;
    }

private Q_SLOTS:
    void sizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // -1: not a size

        QTest::newRow("bytes") << "4096" << qint64(4096);
        QTest::newRow("bytes with B") << "4096B" << qint64(4096);
        // A sector is 512 bytes here, so 8 of them make 4096.
        QTest::newRow("sectors") << "8S" << qint64(4096);
        // A bare letter is a decimal unit, as on drive packaging; only the "iB" spellings count in
        // steps of 1024.
        QTest::newRow("decimal kilo") << "2K" << qint64(2000);
        QTest::newRow("decimal giga, lower case") << "500g" << qint64(500'000'000'000);
        QTest::newRow("GB spelling") << "500GB" << qint64(500'000'000'000);
        QTest::newRow("fraction") << "1.5T" << qint64(1'500'000'000'000);
        QTest::newRow("blank before unit") << " 2 M " << qint64(2'000'000);
        QTest::newRow("binary") << "2MiB" << qint64(2 * 1024 * 1024);
        QTest::newRow("binary tera") << "1tib" << (qint64(1) << 40);
        QTest::newRow("peta") << "3P" << qint64(3'000'000'000'000'000);
        // 1.0005 times 1000 is 1000.5 bytes, and the half byte is dropped.
        QTest::newRow("fraction rounds down") << "1.0005K" << qint64(1000);
        QTest::newRow("zero") << "0G" << qint64(-1);
        // Rounds down to zero bytes, which is refused just as a plain zero is.
        QTest::newRow("below a byte") << "0.4" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("unit only") << "G" << qint64(-1);
        QTest::newRow("unknown unit") << "5X" << qint64(-1);
        QTest::newRow("negative") << "-5G" << qint64(-1);
        QTest::newRow("percent") << "50%" << qint64(-1);
        QTest::newRow("two numbers") << "5 5G" << qint64(-1);
        // Only a point separates decimals, whatever the locale of the machine.
        QTest::newRow("comma decimal") << "1,5T" << qint64(-1);
        // 20000 times 10^15 is 2 x 10^19, above the 9.2 x 10^18 a qint64 holds. It must be refused
        // instead of wrapping to some other size.
        QTest::newRow("beyond 64 bits") << "20000P" << qint64(-1);
    }

    void sizeText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        const std::optional<qint64> parsed = SizeText::parse(text);
        // The -1 of the table stands for an empty optional, so a parser that returned 0 or -1 for
        // bad text would fail here.
        QCOMPARE(parsed, bytes < 0 ? std::nullopt : std::optional<qint64>(bytes));
    }

    // Scheme names match in any case. Only APFS gives the multi-volume scheme and only exFAT gives
    // exfat among these rows; the others fall back to a single ext4 partition.
    void schemes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<QString>("fileSystem");
        QTest::newRow("APFS") << "APFS" << int(VolumeLayout::Scheme::multiVolume) << "ext4"
                              << "ext4";
        QTest::newRow("apfs lower case")
            << "apfs" << int(VolumeLayout::Scheme::multiVolume) << "ext4"
            << "ext4";
        // formatName is the display spelling, fileSystem the lower-case identifier that the
        // partition carries and that fitLabel() takes.
        QTest::newRow("exfat lower case") << "exfat" << int(VolumeLayout::Scheme::exfat) << "ExFAT"
                                          << "exfat";
        QTest::newRow("FAT32 is ext4") << "FAT32" << int(VolumeLayout::Scheme::ext4) << "ext4"
                                       << "ext4";
        QTest::newRow("empty is ext4") << "" << int(VolumeLayout::Scheme::ext4) << "ext4"
                                       << "ext4";
    }

    void schemes()
    {
        QFETCH(QString, scheme);
        QFETCH(int, expected);
        QFETCH(QString, formatName);
        QFETCH(QString, fileSystem);
        const auto plan = VolumeLayout::plan(scheme, {Volume{"A"}, Volume{"B"}}, "sdb", 100 * MiB);
        // The layout is a reference into plan, so plan has to stay alive as a named variable. If
        // the plan were a refusal, std::get would throw.
        const VolumeLayout& layout = std::get<VolumeLayout>(plan);
        QCOMPARE(int(layout.scheme), expected);
        QCOMPARE(layout.formatName, formatName);
        QCOMPARE(layout.partitions.first().fileSystem, fileSystem);
        // The partition type follows the file system, not the scheme: both the multi-volume and
        // the ext4 scheme use the same one.
        QCOMPARE(layout.partitions.first().partitionType,
                 fileSystem == "exfat" ? "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7"
                                       : "0fc63daf-8483-4772-8e79-3d69d8477de4");
    }

    void onePartitionSchemesTakeTheFirstVolume()
    {
        // Quota and reserve play no part here, even when they are not sizes at all.
        const auto plan = VolumeLayout::plan(
            "EXFAT", {sized("CARD", "junk"), Volume{"B"}, Volume{"C"}}, "sdb", 64 * MiB + 4096);
        const VolumeLayout& layout = std::get<VolumeLayout>(plan);
        QCOMPARE(layout.partitions.size(), 1);
        QCOMPARE(layout.partitions.first().volume.name, "CARD");
        QCOMPARE(layout.partitions.first().offset, MiB);
        // 1 MiB is kept in front and 1 MiB at the end, which leaves 62 MiB and 4096 bytes; the odd
        // 4096 bytes are dropped to stay on whole MiB.
        QCOMPARE(layout.partitions.first().size, 62 * MiB);
        // Set because B and C were left out. With a single volume in the template nothing is
        // skipped, and the same scheme leaves the flag false.
        QVERIFY(layout.skippedExtraVolumes);
        QVERIFY(!std::get<VolumeLayout>(VolumeLayout::plan("ext4", {Volume{"A"}}, "sdb", 64 * MiB))
                     .skippedExtraVolumes);
    }

    void multiVolumeSizes_data()
    {
        QTest::addColumn<QList<Volume>>("volumes");
        QTest::addColumn<QList<qint64>>("sizesMiB");

        // 98 / 3 is 32 with 2 left over, so the last volume gets 32 + 2 = 34.
        QTest::newRow("equal shares, the last takes the rounding")
            << QList<Volume>{{"A"}, {"B"}, {"C"}} << QList<qint64>{32, 32, 34};
        // 20M is 20,000,000 bytes, or 19.07 MiB, and rounds down to 19. The remaining 79 MiB split
        // into 39 and 40, the last sharing volume taking the odd one.
        QTest::newRow("quota fixed, the rest shared")
            << QList<Volume>{{"A"}, sized("B", "20M"), {"C"}} << QList<qint64>{39, 19, 40};
        // The reserve acts as a fixed size, not as a minimum: A gets exactly 10 MiB and B the
        // other 88.
        QTest::newRow("reserve when there is no quota")
            << QList<Volume>{sized("A", std::nullopt, "10MiB"), {"B"}} << QList<qint64>{10, 88};
        QTest::newRow("quota wins over reserve")
            << QList<Volume>{sized("A", "10MiB", "50MiB"), {"B"}} << QList<qint64>{10, 88};
        // Only volumes without a size grow. Both partitions end at 21 MiB and the space behind
        // them stays unallocated.
        QTest::newRow("all fixed leaves the rest free")
            << QList<Volume>{sized("A", "10MiB"), sized("B", "10MiB")} << QList<qint64>{10, 10};
        QTest::newRow("fixed sizes round down to whole MiB")
            << QList<Volume>{sized("A", "5.5MiB")} << QList<qint64>{5};
    }

    void multiVolumeSizes()
    {
        QFETCH(QList<Volume>, volumes);
        QFETCH(QList<qint64>, sizesMiB);
        // 100 MiB: 1 MiB for the table, 1 MiB for its backup, 98 to share.
        const auto plan = VolumeLayout::plan("APFS", volumes, "sdb", 100 * MiB);
        const VolumeLayout& layout = std::get<VolumeLayout>(plan);
        QList<qint64> sizes;
        // Partitions must follow one another without gaps, starting right after the first MiB. For
        // 32, 32 and 34 the offsets are 1, 33 and 65, and the end is 99.
        qint64 offset = MiB;
        for (const VolumeLayout::Partition& p : layout.partitions) {
            QCOMPARE(p.offset, offset);
            QCOMPARE(p.offset % MiB, 0);
            // The division drops any part of a MiB, so it is the alignment check on the next
            // partition's offset that catches a size that isn't whole.
            sizes << p.size / MiB;
            offset += p.size;
        }
        QCOMPARE(sizes, sizesMiB);
        // The last MiB of the disk belongs to the backup table, so no partition may reach beyond
        // 99 MiB.
        QVERIFY(offset <= 99 * MiB);
        // This scheme builds every volume, so there is never one to skip in these rows.
        QVERIFY(!layout.skippedExtraVolumes);
    }

    // Each row breaks one rule and expects the exact message, which names the volume, the text or
    // the disk at fault.
    void refusals_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QList<Volume>>("volumes");
        QTest::addColumn<qint64>("diskSize");
        QTest::addColumn<QString>("message");

        QTest::newRow("no volumes")
            << "APFS" << QList<Volume>{} << 100 * MiB << "Template has no volumes.";
        QTest::newRow("quota not a size")
            << "APFS" << QList<Volume>{{"A"}, sized("P_GFX", "lots")} << 100 * MiB
            << "Couldn't read the size \"lots\" of P_GFX.";
        // A reserve that the quota overrides is still read. The 1G quota would not fit on this
        // disk either, but the unreadable text is reported first.
        QTest::newRow("unused reserve not a size either")
            << "APFS" << QList<Volume>{sized("P_GFX", "1G", "1 2")} << 100 * MiB
            << "Couldn't read the size \"1 2\" of P_GFX.";
        // 500,000 bytes would round down to 0 MiB, so the size is refused instead of giving an
        // empty partition.
        QTest::newRow("size below 1 MiB")
            << "APFS" << QList<Volume>{sized("Tiny", "500K")} << 100 * MiB
            << "The size \"500K\" of Tiny is less than 1 MiB.";
        // The message counts what would really be laid out: 60MB and 50MB round down to 57 and 47
        // MiB, together 104 MiB or 109.1 MB. The disk offers 98 MiB, which is 102.8 MB, not its
        // full size.
        QTest::newRow("fixed sizes do not fit")
            << "APFS" << QList<Volume>{sized("A", "60MB"), sized("B", "50MB")} << 100 * MiB
            << "The volumes don't fit on sdb: they need 109.1 MB, it has 102.8 MB.";
        // A takes all 98 MiB, which is allowed in itself; it is the sharing volume left with
        // nothing that stops the plan.
        QTest::newRow("nothing left to share")
            << "APFS" << QList<Volume>{sized("A", "98MiB"), {"Rest"}} << 100 * MiB
            << "There is no room on sdb for Rest.";
        // The two reserved MiB use up the whole disk, so the single partition would have no size.
        QTest::newRow("disk too small for one partition")
            << "EXFAT" << QList<Volume>{{"CARD"}} << 2 * MiB << "There is no room on sdb for CARD.";
        // The bad name is on the second volume, so every volume that will be built has to be
        // checked, not just the first.
        QTest::newRow("volume name with a slash")
            << "APFS" << QList<Volume>{{"A"}, {"../../etc"}} << 100 * MiB
            << "\"../../etc\" can't be used as a volume name.";
        // Name checks apply to the one-partition schemes as well, and a name can be refused
        // without containing a slash.
        QTest::newRow("volume name ..") << "EXFAT" << QList<Volume>{{".."}} << 100 * MiB
                                        << "\"..\" can't be used as a volume name.";
        QTest::newRow("volume name with a line feed")
            << "APFS" << QList<Volume>{{"A\nB"}} << 100 * MiB
            << "\"A\nB\" can't be used as a volume name.";
    }

    void refusals()
    {
        QFETCH(QString, scheme);
        QFETCH(QList<Volume>, volumes);
        QFETCH(qint64, diskSize);
        QFETCH(QString, message);
        const auto plan = VolumeLayout::plan(scheme, volumes, "sdb", diskSize);
        // Checked before std::get, so that a plan that wrongly succeeds shows up as a failed check
        // and not as an exception.
        QVERIFY(std::holds_alternative<QString>(plan));
        QCOMPARE(std::get<QString>(plan), message);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("label");

        QTest::newRow("short ext4") << "MEDIA"
                                    << "ext4"
                                    << "MEDIA";
        // The name has 18 bytes, so its last two letters go.
        QTest::newRow("ext4 holds 16 bytes") << "COASTLINE_ARCHIVAL"
                                             << "ext4"
                                             << "COASTLINE_ARCHIV";
        // "é" takes two bytes: cutting must not split it.
        QTest::newRow("ext4 keeps characters whole")
            << QString::fromUtf8("ÉÉÉÉÉÉÉÉ_X") << "ext4" << QString::fromUtf8("ÉÉÉÉÉÉÉÉ");
        // The name takes 1 + 8 x 2 = 17 bytes. Byte 16 is the first half of the eighth "É", so
        // that letter goes entirely and the label has only 15 bytes.
        QTest::newRow("ext4 odd byte")
            << QString::fromUtf8("AÉÉÉÉÉÉÉÉ") << "ext4" << QString::fromUtf8("AÉÉÉÉÉÉÉ");
        QTest::newRow("exfat holds 11 characters") << "COASTLINE_MEDIA"
                                                   << "exfat"
                                                   << "COASTLINE_M";
        // The limit counts UTF-16 units. The emoji takes units 11 and 12, so a cut after 11 would
        // leave half of it; the label stops at 10.
        QTest::newRow("exfat keeps surrogate pairs whole")
            << QString::fromUtf8("ABCDEFGHIJ🎬") << "exfat"
            << "ABCDEFGHIJ";
    }

    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileSystem);
        QFETCH(QString, label);
        QCOMPARE(VolumeLayout::fitLabel(name, fileSystem), label);
    }

    // What the picker says a scheme builds here, and the names as they will be stored.
    void describedAsBuilt_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("described");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("multi-volume: ext4, every volume, cut to 16 bytes")
            << "APFS" << QStringList{"COASTLINE_MEDIA", "COASTLINE_ARCHIVAL"} << "ext4, 2 volumes"
            << QStringList{"COASTLINE_MEDIA", "COASTLINE_ARCHIV"};
        QTest::newRow("scheme in another case")
            << "apfs" << QStringList{"A"} << "ext4, 1 volume" << QStringList{"A"};
        // The described count is the number of volumes built, not the number in the template: two
        // names go in, and one volume and one label come out.
        QTest::newRow("exFAT: the first volume, cut to 11 characters")
            << "EXFAT" << QStringList{"COASTLINE_CARD", "GFX"} << "exFAT, 1 volume"
            << QStringList{"COASTLINE_C"};
        QTest::newRow("any other scheme: one ext4 volume")
            << "HFS+" << QStringList{"COASTLINE_ARCHIVAL", "GFX"} << "ext4, 1 volume"
            << QStringList{"COASTLINE_ARCHIV"};
    }

    void describedAsBuilt()
    {
        QFETCH(QString, scheme);
        QFETCH(QStringList, names);
        QFETCH(QString, described);
        QFETCH(QStringList, stored);
        QList<Volume> volumes;
        for (const QString& name : names)
            volumes.append(Volume{name});
        // describe() only needs the count, while labels() needs the names; both must settle on the
        // same scheme and the same number of volumes as plan().
        QCOMPARE(VolumeLayout::describe(scheme, volumes.size()), described);
        QCOMPARE(VolumeLayout::labels(scheme, volumes), stored);
    }

    // Names that only differ past what the file system stores would make two volumes of one
    // name: refused before anything is erased, naming them.
    void clashingLabelsAreRefused_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message"); // empty: the plan goes ahead
        // The first name loses its final "A" and becomes "LONGPROJECT_MEDI", still unlike the
        // other. A name that gets cut is no reason to refuse.
        QTest::newRow("ext4: distinct after the cut")
            << "APFS" << QStringList{"LONGPROJECT_MEDIA", "LONGPROJECT_GFX"} << "";
        // "LONGPROJECTNAME_" is exactly 16 bytes, so everything that tells the two names apart
        // falls away.
        QTest::newRow("ext4: the same 16 bytes")
            << "APFS" << QStringList{"LONGPROJECTNAME_MEDIA", "LONGPROJECTNAME_GFX"}
            << "The volume names \"LONGPROJECTNAME_MEDIA\" and \"LONGPROJECTNAME_GFX\" would "
               "both be stored as \"LONGPROJECTNAME_\" (ext4 names hold 16 bytes). Use a shorter "
               "project name, or change the template.";
        // Eight "É" already fill the 16 bytes, so both suffixes are lost although the names have
        // only 10 characters.
        QTest::newRow("ext4: two-byte characters cut to the same label")
            << "APFS"
            << QStringList{QString::fromUtf8("ÉÉÉÉÉÉÉÉ_1"), QString::fromUtf8("ÉÉÉÉÉÉÉÉ_2")}
            << QString::fromUtf8("The volume names \"ÉÉÉÉÉÉÉÉ_1\" and \"ÉÉÉÉÉÉÉÉ_2\" would both "
                                 "be stored as \"ÉÉÉÉÉÉÉÉ\" (ext4 names hold 16 bytes). Use a "
                                 "shorter project name, or change the template.");
        // The two equal names are not neighbours, so each label has to be compared with all the
        // others, not just with the one before it.
        QTest::newRow("ext4: the same name twice")
            << "APFS" << QStringList{"A", "B", "A"}
            << "The volume names \"A\" and \"A\" would both be stored as \"A\" (ext4 names "
               "hold 16 bytes). Use a shorter project name, or change the template.";
        // One partition: the names of the volumes it leaves out cannot clash with it.
        QTest::newRow("exFAT: only the first volume is made")
            << "EXFAT" << QStringList{"COASTLINE_MEDIA", "COASTLINE_MUSIC"} << "";
    }

    void clashingLabelsAreRefused()
    {
        QFETCH(QString, scheme);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QList<Volume> volumes;
        for (const QString& name : names)
            volumes.append(Volume{name});
        // labelClash() gives no value when the labels differ, shown as an empty text here. The
        // same message must come back from plan(), so asking early and planning later can't
        // disagree.
        QCOMPARE(VolumeLayout::labelClash(scheme, volumes).value_or(QString()), message);
        const auto plan = VolumeLayout::plan(scheme, volumes, "sdb", 100 * MiB);
        if (message.isEmpty())
            QVERIFY(std::holds_alternative<VolumeLayout>(plan));
        else
            QCOMPARE(std::get<QString>(plan), message);
    }

    void partitionNamesKeepTheWholeVolumeName()
    {
        const QString name = QStringLiteral("A_VERY_LONG_PROJECT_NAME_FOR_THE_ARCHIVAL_DRIVE");
        const auto plan = VolumeLayout::plan("APFS", {Volume{name}}, "sdb", 100 * MiB);
        const VolumeLayout::Partition& p = std::get<VolumeLayout>(plan).partitions.first();
        // The name has 47 characters. The partition table entry has room for 36, so it keeps more
        // than the 16-byte ext4 label does, and the two are cut separately from the full name.
        QCOMPARE(p.partitionName, name.left(36));
        QCOMPARE(p.label, name.left(16));
        // The layout keeps the volume as the template gave it; only the stored copies are
        // shortened.
        QCOMPARE(p.volume.name, name);
    }
};

// No GUI is needed. The moc output has to be included after the class, since the class is declared
// in this source file.
QTEST_GUILESS_MAIN(TestVolumeLayout)
#include "tst_volumelayout.moc"
