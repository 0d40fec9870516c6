#include "network/KernelMountChoice.h"

#include <QFile>

namespace KernelMountChoice
{

Tools installed()
{
    const auto any = [](std::initializer_list<const char*> paths) {
        return std::any_of(paths.begin(), paths.end(),
                           [](const char* path) { return QFile::exists(QString::fromUtf8(path)); });
    };
    return Tools{
        any({"/usr/share/dbus-1/system-services/io.github.berthline.MountHelper.service",
             "/usr/local/share/dbus-1/system-services/io.github.berthline.MountHelper.service"}),
        any({"/sbin/mount.cifs"}), any({"/sbin/mount.nfs"})};
}

Choice choose(const NetworkShare& share, const QUrl& url, const Tools& tools)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"smb" && scheme != u"nfs")
        return {false, QStringLiteral("Only SMB and NFS shares can be mounted for editing.")};
    if (share.mountWay == ShareMountWay::desktop)
        return {false, {}};
    if (!tools.helper)
        return {false, QStringLiteral("Berthline's mount helper is not installed.")};
    if (scheme == u"smb" && !tools.mountCifs)
        return {false, QStringLiteral("mount.cifs is missing (install cifs-utils).")};
    if (scheme == u"nfs" && !tools.mountNfs)
        return {false, QStringLiteral("mount.nfs is missing (install nfs-common).")};
    return {true, {}};
}

QVariantMap options(const NetworkShare& share, const QUrl& url)
{
    QVariantMap options;
    if (url.scheme().toLower() == u"smb") {
        // SMB 3.0 or later (3.1.1 where the server has it): never SMB 1 or 2.
        options.insert(QStringLiteral("vers"), QStringLiteral("3"));
        // Attributes fresh within a second, so a bin another editor saved is seen at once.
        options.insert(QStringLiteral("actimeo"), 1);
        // Echoes every 10 s: a server that is gone is noticed after about two missed ones,
        // not the kernel's two minutes.
        options.insert(QStringLiteral("echo_interval"), 10);
        // Byte-range locks stay on: with nobrl a client's locks are not seen by the others,
        // which lets two editors write one project file. A studio whose applications keep SQLite
        // databases on the share, which the kernel client refuses with its locks, sets
        // "nobrl": true for that share.
    }
    for (auto it = share.mountOptions.cbegin(); it != share.mountOptions.cend(); ++it)
        options.insert(it.key(), it.value());
    return options;
}

} // namespace KernelMountChoice
