#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <sys/types.h>
#include <variant>

// The privileged helper's fixed rules for what a caller may ask: a share URL, a user name and a
// few named options, each checked here before anything reaches a command line or a path. A
// request that breaks a rule is refused with a message saying which; nothing is repaired.
namespace MountRules
{

enum class Protocol { smb, nfs };

// A request that passed every rule.
struct MountRequest {
    Protocol protocol = Protocol::smb;
    QString host; // a host name, an IPv4 literal, or an IPv6 literal without its brackets
    bool ipv6 = false;
    std::optional<quint16> port;
    QStringList segments; // the path, decoded: SMB's first segment is the share
    QString user;         // empty: an SMB guest (no password is read)
    // The caller's options in the helper's own order, as they go to the mount tool.
    QStringList options;
};

// Checks a request; the refusal's message names the rule that was broken.
std::variant<MountRequest, QString> check(const QString& url, const QString& user,
                                          const QVariantMap& options);

// What the mount tool is given: "//host/share/path" for mount.cifs, "host:/path" for mount.nfs.
QString mountSource(const MountRequest& request);

// The whole option string: the caller's uid and gid (SMB), nosuid and nodev always, the user
// name, then the caller's checked options.
QString mountOptions(const MountRequest& request, uid_t uid, gid_t gid);

// The folder under /media/$USER the share is mounted on, before any " 2" that tells apart two
// mounts of the same name: the last segment of the path, else the host.
QString mountPointName(const MountRequest& request);

// Whether a login name can be a folder of its own under /media.
bool isSafeFolderName(const QString& name);

// Which options a protocol takes, for messages and documentation.
QStringList acceptedOptions(Protocol protocol);

} // namespace MountRules
