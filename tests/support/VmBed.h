#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a test program inside the real-kernel bed's guest (tests/support/vmbed.py) asks of the
// host: disk images, and USB disks plugged in and pulled out through QEMU. The program runs as
// root inside the guest, where udevd, the system bus and udisksd are the guest's own.
class VmBed
{
public:
    // Why this program cannot run here; empty inside the guest. Outside it (started by hand,
    // not through vmbed.py) it says how to run it.
    static QString skipReason();

    // One file system of a new image: FS is ext4, vfat, exfat, ntfs, hfsplus, luks (with its
    // passphrase; its content is made inside, see formatLuks) or none.
    struct Part {
        QString fs;
        QString label;
        int mib = 16;
        QString passphrase = {};
    };
    enum class Table { gpt, mbr, none };

    // Makes (or remakes) the host's image NAME; with Table::none one file system fills it.
    bool makeImage(const QString& name, const QList<Part>& parts, Table table = Table::gpt);
    // Plugs image NAME in as a USB mass-storage disk (removable medium, or a fixed USB hard disk)
    // and waits for the kernel's block device; returns its name ("sda"), empty on failure.
    QString plug(const QString& name, bool removable = true);
    // Pulls the USB disk out as a user would, without warning (a surprise removal), and waits
    // until the kernel has dropped its block device.
    bool unplug(const QString& name);
    // The kernel name of a plugged image's disk, empty when the kernel has none (unplugged or
    // powered off).
    static QString deviceOf(const QString& name);
    static QString serialOf(const QString& name) { return QStringLiteral("BL") + name.toUpper(); }

    // Opens a LUKS partition made on the host, writes FS (labelled) inside and closes it again.
    static bool formatLuks(const QString& device, const QString& passphrase, const QString& fs,
                           const QString& label);
    // Runs a program inside the guest; returns its standard output, or a null string on failure
    // (the error is printed).
    static QString run(const QString& program, const QStringList& arguments,
                       const QByteArray& input = {});

private:
    QJsonObject request(const QJsonObject& message);
};
