#include "network/GioShareService.h"

#include "disks/OpenFiles.h"
#include "network/GioMountOperation.h"
#include "network/KernelMounts.h"
#include "network/MountStatus.h"
#include "platform/Background.h"

#include <QCoreApplication>
#include <QPointer>
#include <cerrno>
#include <memory>

namespace
{

// The bus name of GVfs's main daemon, which owns every server mount of the session.
constexpr char gvfsDaemon[] = "org.gtk.vfs.Daemon";

// GVfs schemes that reach a server. Others with a "host" (mtp://, gphoto2://, afc://) are devices
// on this machine and must never be taken for a share of the same name.
bool isNetworkScheme(const QString& scheme)
{
    static const QStringList schemes = {"smb", "afp", "nfs", "sftp", "ftp", "ftps", "dav", "davs"};
    return schemes.contains(scheme);
}

QString takeString(char* text)
{
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Where the user reads the volume: GVfs's FUSE path when it offers one, else the GVfs URI.
QUrl mountPointOf(GFile* root)
{
    if (char* path = g_file_get_path(root))
        return QUrl::fromLocalFile(takeString(path));
    return QUrl(takeString(g_file_get_uri(root)));
}

struct MountRequest {
    std::shared_ptr<GioMountOperation> operation;
    // The error is null on success and valid only during the call.
    std::function<void(GError* error, bool gaveUp)> finished;
};

void mountFinished(GObject* file, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<MountRequest> request(static_cast<MountRequest*>(data));
    GError* error = nullptr;
    if (!g_file_mount_enclosing_volume_finish(G_FILE(file), result, &error) &&
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))
        g_clear_error(&error);
    request->finished(error, request->operation->gaveUp());
    g_clear_error(&error);
}

// GVfs mostly unmounts a volume in use without asking (even with files open through its FUSE
// folder). Where it does ask first, listing the programs that hold the volume, the answer is no,
// and the unmount reports the volume as busy.
struct UnmountRequest {
    GMountOperation* operation = g_mount_operation_new();
    bool busy = false;
    ShareService::UnmountDone done;

    ~UnmountRequest()
    {
        g_signal_handlers_disconnect_by_data(operation, this);
        g_object_unref(operation);
    }
};

void refuseWhileBusy(GMountOperation* operation, const char* signal, gpointer data)
{
    g_signal_stop_emission_by_name(operation, signal); // GIO's own handler would answer too
    static_cast<UnmountRequest*>(data)->busy = true;
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void onShowProcesses(GMountOperation* operation, const char*, GArray*, GStrv, gpointer data)
{
    refuseWhileBusy(operation, "show-processes", data);
}

void onAskQuestion(GMountOperation* operation, const char*, GStrv, gpointer data)
{
    refuseWhileBusy(operation, "ask-question", data);
}

void unmountFinished(GObject* mount, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<UnmountRequest> request(static_cast<UnmountRequest*>(data));
    GError* error = nullptr;
    std::optional<ShareService::UnmountError> failure;
    if (!g_mount_unmount_with_operation_finish(G_MOUNT(mount), result, &error)) {
        failure = ShareService::UnmountError{
            QString::fromUtf8(error->message),
            request->busy || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BUSY)};
    }
    g_clear_error(&error);
    request->done(failure);
}

} // namespace

GioShareService::GioShareService(Background& background, QObject* parent)
    : ShareService(parent), m_background(background)
{
}

GioShareService::~GioShareService()
{
    if (!m_monitor)
        return;
    g_bus_unwatch_name(m_daemonWatch);
    for (GMount* mount : std::as_const(m_orphaned))
        g_object_unref(mount);
    g_signal_handlers_disconnect_by_data(m_monitor, this);
    g_signal_handlers_disconnect_by_data(m_mountTable, this);
    g_object_unref(m_mountTable);
    g_object_unref(m_monitor);
}

GVolumeMonitor* GioShareService::monitor() const
{
    // Made at first use, not with the service: GIO's volume monitor starts with synchronous
    // calls to GVfs's daemons (starting them at login), which must not hold up the program's
    // start.
    if (m_monitor)
        return m_monitor;
    auto* self = const_cast<GioShareService*>(this);
    m_monitor = g_volume_monitor_get();
    m_mountTable = g_unix_mount_monitor_get();
    for (const char* signal : {"mount-added", "mount-changed"})
        g_signal_connect(m_monitor, signal, G_CALLBACK(&GioShareService::onMountEvent), self);
    g_signal_connect(m_monitor, "mount-removed", G_CALLBACK(&GioShareService::onMountRemoved),
                     self);
    g_signal_connect(m_mountTable, "mounts-changed",
                     G_CALLBACK(&GioShareService::onMountTableChanged), self);
    m_daemonWatch = g_bus_watch_name(G_BUS_TYPE_SESSION, gvfsDaemon, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     nullptr, &GioShareService::onDaemonVanished, self, nullptr);
    return m_monitor;
}

void GioShareService::onMountEvent(GVolumeMonitor*, GMount*, gpointer self)
{
    Q_EMIT static_cast<GioShareService*>(self)->volumesChanged();
}

void GioShareService::onMountRemoved(GVolumeMonitor*, GMount* mount, gpointer self)
{
    auto* service = static_cast<GioShareService*>(self);
    if (service->m_orphaned.removeOne(mount))
        g_object_unref(mount);
    Q_EMIT service->volumesChanged();
}

void GioShareService::onDaemonVanished(GDBusConnection*, const char*, gpointer self)
{
    // Every server mount dies with the daemon. Mounts made after it is started again are new
    // objects and count as usual.
    auto* service = static_cast<GioShareService*>(self);
    bool orphaned = false;
    GList* mounts = g_volume_monitor_get_mounts(service->m_monitor);
    for (GList* item = mounts; item; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        GFile* root = g_mount_get_root(mount);
        const bool server = isNetworkScheme(QUrl(takeString(g_file_get_uri(root))).scheme());
        g_object_unref(root);
        if (server && !service->isOrphaned(mount)) {
            service->m_orphaned.append(G_MOUNT(g_object_ref(mount)));
            orphaned = true;
        }
    }
    g_list_free_full(mounts, g_object_unref);
    if (orphaned)
        Q_EMIT service->volumesChanged();
}

bool GioShareService::isOrphaned(GMount* mount) const
{
    return m_orphaned.contains(mount);
}

void GioShareService::onMountTableChanged(GUnixMountMonitor*, gpointer self)
{
    Q_EMIT static_cast<GioShareService*>(self)->volumesChanged();
}

QList<RemoteVolume> GioShareService::volumes() const
{
    QList<RemoteVolume> volumes;
    GList* mounts = g_volume_monitor_get_mounts(monitor());
    for (GList* item = mounts; item; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        if (g_mount_is_shadowed(mount) || isOrphaned(mount))
            continue;
        GFile* root = g_mount_get_root(mount);
        const QUrl uri(takeString(g_file_get_uri(root)));
        if (isNetworkScheme(uri.scheme()))
            volumes.append({mountPointOf(root), false, uri});
        else
            volumes.append({mountPointOf(root), true, std::nullopt});
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    return volumes + KernelMounts::read();
}

void GioShareService::mount(const QUrl& url, const NetworkShare& share, MountDone done)
{
    mountWith(url, share, m_prompt, [done = std::move(done)](GError* error, bool gaveUp) {
        if (!error)
            done(std::nullopt);
        else
            done(gaveUp ? MountStatus::describe(EACCES) : MountStatus::describe(error));
    });
}

void GioShareService::mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done)
{
    // Without a prompt the operation gives up where a password would have to be asked for; GVfs
    // itself has tried the keyring before it asks.
    mountWith(url, share, nullptr, [done = std::move(done)](GError* error, bool gaveUp) {
        if (!error)
            done(QuietOutcome::mounted);
        else
            done(gaveUp ? QuietOutcome::needsPassword : QuietOutcome::failed);
    });
}

void GioShareService::mountWith(const QUrl& url, const NetworkShare& share, PasswordPrompt* prompt,
                                Finished finished)
{
    auto* request = new MountRequest{GioMountOperation::create(share, prompt), std::move(finished)};
    GFile* file = g_file_new_for_uri(url.toString(QUrl::FullyEncoded).toUtf8().constData());
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, request->operation->handle(), nullptr,
                                  &mountFinished, request);
    g_object_unref(file);
}

void GioShareService::unmount(const QUrl& mountPoint, UnmountDone done)
{
    // GVfs unmounts a share while programs still read and write through its FUSE folder, and
    // what they have not written yet is lost. So the folder is checked for open files first, and a
    // share in use is refused as busy, as a disk would be. The check reads the process table
    // only (no tool, no access to the share itself), off the main thread.
    if (!mountPoint.isLocalFile()) {
        unmountNow(mountPoint, std::move(done));
        return;
    }
    QPointer<GioShareService> self(this);
    m_background.run<bool>(
        nullptr, Background::Lane::quick,
        [folder = mountPoint.toLocalFile()] {
            return !OpenFiles::programsUnder(folder, [](qint32) { return std::nullopt; }).isEmpty();
        },
        [self, mountPoint, done = std::move(done)](bool inUse) mutable {
            if (!self)
                done(UnmountError{QStringLiteral("The share service has stopped."), false});
            else if (inUse)
                done(UnmountError{QStringLiteral("The share is in use."), true});
            else
                self->unmountNow(mountPoint, std::move(done));
        });
}

void GioShareService::unmountNow(const QUrl& mountPoint, UnmountDone done)
{
    GMount* found = nullptr;
    GList* mounts = g_volume_monitor_get_mounts(monitor());
    for (GList* item = mounts; item && !found; item = item->next) {
        if (isOrphaned(G_MOUNT(item->data)))
            continue;
        GFile* root = g_mount_get_root(G_MOUNT(item->data));
        if (mountPointOf(root) == mountPoint)
            found = G_MOUNT(g_object_ref(item->data));
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);

    if (found) {
        auto* request = new UnmountRequest;
        request->done = std::move(done);
        g_signal_connect(request->operation, "show-processes", G_CALLBACK(&onShowProcesses),
                         request);
        g_signal_connect(request->operation, "ask-question", G_CALLBACK(&onAskQuestion), request);
        g_mount_unmount_with_operation(found, G_MOUNT_UNMOUNT_NONE, request->operation, nullptr,
                                       &unmountFinished, request);
        g_object_unref(found);
        return;
    }
    for (const RemoteVolume& volume : KernelMounts::read()) {
        if (volume.mountPoint == mountPoint) {
            KernelMounts::unmount(m_background, mountPoint.toLocalFile(), std::move(done));
            return;
        }
    }
    // Gone meanwhile: that is what the caller wanted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done)] { done(std::nullopt); },
        Qt::QueuedConnection);
}

#include "moc_GioShareService.cpp"
