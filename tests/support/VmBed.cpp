/*
 * Lets a test in the guest change the hardware it runs on: JSON requests go to the host over a
 * port, and their effect is then watched from inside through /dev/disk/by-id and /sys/block. The
 * serial made from an image's name ties the disk the host plugs in to the block device the kernel
 * creates. An image is made before it is plugged in, and LUKS content is written afterwards, on
 * the device in the guest.
 */
#include "VmBed.h"

#include "SupportLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

namespace
{

QString hostPort()
{
    return qEnvironmentVariable("BERTHLINE_VM_HOST_PORT");
}

// The condition is tested before the deadline, so it runs at least once, and once more after the
// last sleep. It may fill in a variable of the caller's, as in plug().
bool waitFor(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

QString VmBed::skipReason()
{
    if (hostPort().isEmpty())
        return QStringLiteral("runs inside the real-kernel bed's virtual machine: start it through "
                              "tests/support/vmbed.py run (ctest -L vm does)");
    if (!QFileInfo::exists(hostPort()))
        return QStringLiteral("the bed's host port %1 is missing").arg(hostPort());
    return {};
}

QJsonObject VmBed::request(const QJsonObject& message)
{
    // The port carries one request at a time; the host answers each with one line.
    const int fd = ::open(QFile::encodeName(hostPort()).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {{"ok", false}, {"error", QStringLiteral("cannot open %1").arg(hostPort())}};
    // Compact JSON holds no raw newline, so the one added here can mark the end of the request.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    qsizetype written = 0;
    // write() may take only part of the line; the rest is then offered again from where it
    // stopped.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    QByteArray answer;
    char buffer[4096];
    while (!answer.contains('\n')) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0)
            break;
        if (n == 0) {
            QThread::msleep(20); // the host is not connected at this instant
            continue;
        }
        answer.append(buffer, n);
    }
    ::close(fd);
    // A malformed answer parses to an empty object, whose missing "ok" reads as false, so callers
    // see an ordinary failure.
    const QJsonObject reply = QJsonDocument::fromJson(answer.left(answer.indexOf('\n'))).object();
    if (!reply.value("ok").toBool())
        qCWarning(lcSupport) << "vm bed:" << message.value("op").toString()
                             << message.value("name").toString()
                             << "failed:" << reply.value("error").toString();
    return reply;
}

bool VmBed::makeImage(const QString& name, const QList<Part>& parts, Table table)
{
    QJsonArray list;
    for (const Part& part : parts)
        list.append(QJsonObject{{"fs", part.fs},
                                {"label", part.label},
                                {"mib", part.mib},
                                {"passphrase", part.passphrase}});
    // Indexed by the value of Table, so the order must follow the enum: Table::mbr is 1 and picks
    // "mbr".
    const char* tables[] = {"gpt", "mbr", "none"};
    return request(
               {{"op", "image"}, {"name", name}, {"table", tables[int(table)]}, {"parts", list}})
        .value("ok")
        .toBool();
}

QString VmBed::deviceOf(const QString& name)
{
    // udev names USB disks by their serial: usb-<vendor>_<model>_<serial>-0:0.
    const QDir byId(QStringLiteral("/dev/disk/by-id"));
    // The links lead to device nodes, which QDir lists only with the System filter.
    for (const QFileInfo& link : byId.entryInfoList({QStringLiteral("usb-*")}, QDir::System)) {
        // For the name "stick" the ending is "_BLSTICK-0:0". Links of partitions go on with
        // "-part1" and the like, so only the whole disk matches.
        if (!link.fileName().endsWith(QStringLiteral("_") + serialOf(name) +
                                      QStringLiteral("-0:0")))
            continue;
        const QString device = QFileInfo(link.symLinkTarget()).fileName();
        // A link can briefly outlast its disk, so the kernel's own list decides whether the device
        // is there.
        if (QFileInfo::exists(QStringLiteral("/sys/block/") + device))
            return device;
    }
    return {};
}

QString VmBed::plug(const QString& name, bool removable)
{
    if (!request(
             {{"op", "plug"}, {"name", name}, {"removable", removable}, {"serial", serialOf(name)}})
             .value("ok")
             .toBool())
        return {};
    QString device;
    if (!waitFor([&] { return !(device = deviceOf(name)).isEmpty(); }, 30'000)) {
        qCWarning(lcSupport) << "vm bed:" << name << "plugged in, but no block device came";
        return {};
    }
    // The disk's link can appear while udev still has events of its partitions to handle; settling
    // waits for those, so that their nodes are ready for the caller.
    run(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("--timeout=30")});
    return device;
}

bool VmBed::unplug(const QString& name)
{
    // Looked up before the request, because the link goes away with the disk. If no device is
    // found, there is nothing to wait for.
    const QString device = deviceOf(name);
    if (!request({{"op", "unplug"}, {"name", name}}).value("ok").toBool())
        return false;
    return device.isEmpty() ||
           waitFor([&] { return !QFileInfo::exists(QStringLiteral("/sys/block/") + device); },
                   30'000);
}

bool VmBed::formatLuks(const QString& device, const QString& passphrase, const QString& fs,
                       const QString& label)
{
    // Named after the device, /dev/sda1 giving berthline-format-sda1, so different partitions get
    // different mappings.
    const QString mapping = QStringLiteral("berthline-format-") + QFileInfo(device).fileName();
    // With --key-file=- cryptsetup takes its whole input as the key, a newline included, so the
    // passphrase is sent without one.
    if (run(QStringLiteral("cryptsetup"),
            {QStringLiteral("open"), device, mapping, QStringLiteral("--key-file=-")},
            passphrase.toUtf8())
            .isNull())
        return false;
    const QString inner = QStringLiteral("/dev/mapper/") + mapping;
    // mkfs.ext4 takes the label with -L, while mkfs.vfat and mkfs.exfat take it with -n.
    const QStringList mkfs =
        fs == QLatin1StringView("ext4")
            ? QStringList{QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-L"),
                          label, inner}
            : QStringList{QStringLiteral("mkfs.") + fs, QStringLiteral("-n"), label, inner};
    // Kept rather than returned at once, so that the mapping is closed even when mkfs failed.
    const bool made = !run(mkfs.first(), mkfs.mid(1)).isNull();
    const bool closed =
        !run(QStringLiteral("cryptsetup"), {QStringLiteral("close"), mapping}).isNull();
    run(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("--timeout=30")});
    return made && closed;
}

QString VmBed::run(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // Gives the program its end of input once the pending bytes are written; cryptsetup would
    // otherwise go on waiting for more of the key.
    process.closeWriteChannel();
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qCWarning(lcSupport) << "vm bed:" << program << arguments
                             << "failed:" << process.exitCode();
        return {};
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Programs such as mkfs.ext4 -q succeed without output, and formatLuks() takes null for
    // failure, so silence must become a string that is not null.
    return out.isNull() ? QStringLiteral("") : out;
}
