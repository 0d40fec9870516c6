/*
 * Lists the CIFS and NFS mounts found in the system's mount table and unmounts them with the
 * umount tool. Reading passes each entry's type and device through the address conversion, and an
 * entry that yields no address is left out, so the conversion also serves as the filter for
 * network mounts. Unmounting is independent of reading: it takes a path, runs the tool on a
 * background lane and turns a non-zero exit into a message and a busy flag. No state is kept
 * between calls.
 */
#include "network/KernelMounts.h"

#include "disks/ToolRunner.h"
#include "network/MountStatus.h"
#include "platform/Background.h"

#include <QCoreApplication>
#include <cerrno>
#include <gio/gunixmounts.h>

namespace
{

// umount can hang on an NFS server that has gone; the user gets an answer instead.
constexpr double umountTimeoutSeconds = 20.0;

// "nas", "[fe80::1]" or "fe80::1" as a URL host.
QString bareHost(QString host)
{
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host;
}

std::optional<QUrl> makeURL(const QString& scheme, const QString& host, const QString& path)
{
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(bareHost(host));
    // Decoded mode takes the path literally, so a directory really named "a%20b" keeps its percent
    // sign instead of becoming "a b".
    url.setPath(u'/' + path, QUrl::DecodedMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

namespace KernelMounts
{

std::optional<QUrl> sourceURL(const QString& fsType, const QString& device)
{
    if (fsType == QLatin1String("cifs") || fsType == QLatin1String("smb3")) {
        QString unc = device;
        unc.replace(u'\\', u'/');
        if (!unc.startsWith(QLatin1String("//")))
            return std::nullopt;
        const QString rest = unc.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        // Without a slash after the host, `slash` is -1 and left(-1) gives the whole text: "//nas"
        // becomes host "nas" with an empty path.
        return makeURL(QStringLiteral("smb"), rest.left(slash),
                       slash < 0 ? QString() : rest.mid(slash + 1));
    }
    if (fsType == QLatin1String("nfs") || fsType == QLatin1String("nfs4")) {
        // Searching for ":/" rather than a lone colon keeps IPv6 hosts whole: "[fe80::1]:/export"
        // splits into "[fe80::1]" and "export".
        const qsizetype colon = device.lastIndexOf(QLatin1String(":/"));
        if (colon < 0)
            return std::nullopt;
        return makeURL(QStringLiteral("nfs"), device.left(colon), device.mid(colon + 2));
    }
    return std::nullopt;
}

QList<RemoteVolume> read()
{
    QList<RemoteVolume> volumes;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* item = mounts; item; item = item->next) {
        auto* entry = static_cast<GUnixMountEntry*>(item->data);
        const std::optional<QUrl> source =
            sourceURL(QString::fromUtf8(g_unix_mount_get_fs_type(entry)),
                      QString::fromUtf8(g_unix_mount_get_device_path(entry)));
        if (source) {
            const QString path = QString::fromUtf8(g_unix_mount_get_mount_path(entry));
            volumes.append({QUrl::fromLocalFile(path), false, source});
        }
    }
    // The list and its entries belong to this function; the strings were copied into QStrings, so
    // nothing in `volumes` points into them.
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return volumes;
}

void unmount(Background& background, const QString& mountPath, ShareService::UnmountDone done)
{
    using Error = std::optional<ShareService::UnmountError>;
    background.run<Error>(
        nullptr, Background::Lane::tool,
        [mountPath] {
            const ToolRunner::Result result =
                ToolRunner::run(QStringLiteral("/bin/umount"), {mountPath}, umountTimeoutSeconds);
            std::optional<ShareService::UnmountError> error;
            if (result.status != 0) {
                QString message = result.output.trimmed();
                // umount says "target is busy" for EBUSY; the text is its only report of the cause.
                const bool busy = message.contains(QLatin1String("busy"));
                // When the tool fails without output, the exit status picks the text: 9 reads as a
                // server that didn't respond, any other as an I/O error.
                if (message.isEmpty())
                    message = MountStatus::describe(result.status == 9 ? ETIMEDOUT : EIO);
                error = ShareService::UnmountError{message, busy};
            }
            return error;
        },
        std::move(done));
}

} // namespace KernelMounts
