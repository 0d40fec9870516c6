// Mount-then-unmount of a share that needs no password, timed three ways in one process:
//   berthline  through ShareManager (probe, GVfs mount, rescans, GVfs unmount)
//   gio        through the `gio mount -a` and `gio mount -u` tools, as a user would type them
//   gio-api    through the same GIO calls without Berthline, to show Berthline's own share
// The ways take turns, so that a busy machine slows all of them alike. Prints the median of each
// and the ratios of Berthline's median to the others.
//
// Usage: share_mount_bench ADDRESS [CYCLES]

#include "network/GioShareService.h"
#include "network/ShareManager.h"
#include "network/TcpProbe.h"
#include "platform/Background.h"
#include "platform/SystemScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gio/gio.h>

namespace
{

// Runs the event loop until `start` calls the function it is given.
void waitFor(const std::function<void(std::function<void()>)>& start)
{
    QEventLoop loop;
    bool done = false;
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

[[noreturn]] void fail(const char* what, const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(message));
    std::exit(1);
}

double viaBerthline(ShareManager& manager, const NetworkShare& share)
{
    QElapsedTimer timer;
    timer.start();
    waitFor([&](auto done) {
        manager.mount(share, [&, done](bool ok, std::optional<QString> message) {
            if (!ok)
                fail("mount", message.value_or(QString()));
            manager.unmount(share, [done](std::optional<UnmountFailure> failure) {
                if (failure)
                    fail("unmount", failure->message);
                done();
            });
        });
    });
    return timer.nsecsElapsed() / 1e6;
}

double viaGioTool(const QString& url)
{
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("gio"), {"mount", "-a", url}) != 0)
        fail("gio mount", url);
    if (QProcess::execute(QStringLiteral("gio"), {"mount", "-u", url}) != 0)
        fail("gio mount -u", url);
    return timer.nsecsElapsed() / 1e6;
}

struct GioCall {
    std::function<void()> done;
    GError* error = nullptr;
};

void answerAsGuest(GMountOperation* operation, const char*, const char*, const char*,
                   GAskPasswordFlags, gpointer)
{
    g_mount_operation_set_anonymous(operation, TRUE);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

double viaGioCalls(const QString& url)
{
    QElapsedTimer timer;
    timer.start();
    GFile* file = g_file_new_for_uri(url.toUtf8().constData());
    GMountOperation* operation = g_mount_operation_new();
    g_signal_connect(operation, "ask-password", G_CALLBACK(&answerAsGuest), nullptr);
    GioCall call;
    waitFor([&](auto done) {
        call.done = done;
        g_file_mount_enclosing_volume(
            file, G_MOUNT_MOUNT_NONE, operation, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* c = static_cast<GioCall*>(data);
                g_file_mount_enclosing_volume_finish(G_FILE(source), result, &c->error);
                c->done();
            },
            &call);
    });
    if (call.error)
        fail("GIO mount", QString::fromUtf8(call.error->message));
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, &call.error);
    if (!mount)
        fail("GIO find mount", QString::fromUtf8(call.error->message));
    waitFor([&](auto done) {
        call.done = done;
        g_mount_unmount_with_operation(
            mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* c = static_cast<GioCall*>(data);
                g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &c->error);
                c->done();
            },
            &call);
    });
    if (call.error)
        fail("GIO unmount", QString::fromUtf8(call.error->message));
    g_object_unref(mount);
    g_object_unref(operation);
    g_object_unref(file);
    return timer.nsecsElapsed() / 1e6;
}

// GVfs is still taking the last share down for a moment after its unmount has answered (its
// backend ends, the FUSE folder goes). Each way starts after the same pause, so that none of
// them pays for the teardown of the way before it; without it, whichever way follows the
// in-process unmount most closely is charged for it.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ADDRESS [CYCLES]\n", argv[0]);
        return 2;
    }
    NetworkShare share;
    share.name = QStringLiteral("Bench");
    share.url = QString::fromLocal8Bit(argv[1]);
    const int cycles = argc == 3 ? std::max(1, atoi(argv[2])) : 15;

    SystemScheduler scheduler;
    Background background(scheduler);
    ShareManager manager(
        scheduler, [&] { return QList<NetworkShare>{share}; },
        std::make_unique<GioShareService>(background), TcpProbe::prober(scheduler));
    manager.start();

    // One unmeasured round: the first mount starts GVfs's SMB backend programs.
    viaBerthline(manager, share);
    viaGioTool(share.url);
    viaGioCalls(share.url);

    QList<double> berthline, tool, calls;
    for (int i = 0; i < cycles; ++i) {
        settle();
        berthline.append(viaBerthline(manager, share));
        settle();
        tool.append(viaGioTool(share.url));
        settle();
        calls.append(viaGioCalls(share.url));
    }
    const double b = median(berthline), t = median(tool), c = median(calls);
    std::printf("cycles                 %d\n", cycles);
    std::printf("median berthline       %.1f ms\n", b);
    std::printf("median gio tool        %.1f ms\n", t);
    std::printf("median gio calls       %.1f ms\n", c);
    std::printf("ratio berthline/tool   %.2f\n", b / t);
    std::printf("ratio berthline/calls  %.2f\n", b / c);
    return 0;
}
