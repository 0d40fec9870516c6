/*
 * Words everything the network shares editor shows: row titles, address problems, test results,
 * where a share is mounted and how. The address texts rest on ShareAddress::parsed, and the mount
 * texts on KernelMountChoice::choose, which weighs the share against the tools of the machine.
 * mountWays, mountWayIndex and mountWayNote belong together: the index points into the list, and
 * the note explains the way chosen.
 */
#include "settings/ShareTexts.h"

#include "network/ShareAddress.h"
#include "platform/DisplayName.h"

namespace ShareTexts
{

QString rowTitle(const NetworkShare& share)
{
    if (share.name.trimmed().isEmpty())
        return QStringLiteral("Untitled");
    return DisplayName::oneLine(share.name);
}

QString placeholder(bool anyShare)
{
    return anyShare ? QStringLiteral("Select a share.")
                    : QStringLiteral("Click + to add a NAS share.");
}

std::optional<QString> addressProblem(const QString& address)
{
    const std::optional<QUrl> url = ShareAddress::parsed(address);
    // The checks run from coarse to fine and the first failure is the one shown: the host can be
    // read only once the address parses, and a missing share name is mentioned only when there is
    // a server.
    if (!url)
        return QStringLiteral("This address can't be read. Write it as "
                              "smb://192.168.1.10/ShareName.");
    if (url->host().isEmpty())
        return QStringLiteral("The address needs a server, as in smb://192.168.1.10/ShareName.");
    if (ShareAddress::path(url).isEmpty())
        return QStringLiteral("Add the share's name after the server, as in "
                              "smb://192.168.1.10/ShareName.");
    return std::nullopt;
}

QString testResult(const QString& host, quint16 port, bool answered)
{
    if (answered)
        return QStringLiteral("\u2713 %1 is answering on port %2. Mount to check the share name "
                              "and login.")
            .arg(host, QString::number(port));
    // Both places are filled in one call, so a "%2" inside the host stays plain text; with chained
    // arg calls the port would be put there as well.
    return QStringLiteral("\u2717 %1 didn't answer on port %2. Check the address, and that the NAS "
                          "is on.")
        .arg(host, QString::number(port));
}

std::optional<QString> mountedAt(const std::optional<Drive>& drive)
{
    // A drive without a mount URL counts as not mounted.
    if (!drive || !drive->mountURL)
        return std::nullopt;
    const QUrl& url = *drive->mountURL;
    if (url.isLocalFile())
        return QStringLiteral("Mounted at %1").arg(DisplayName::oneLine(url.toLocalFile()));
    // GVfs mounted it without a folder that programs can open (its FUSE part is missing): the
    // media folder and the indexing marker cannot be reached, and the user is told so here.
    return QStringLiteral("Mounted at %1: no local folder \u2014 media and indexing settings do "
                          "not apply")
        .arg(DisplayName::oneLine(url.toString()));
}

QString help()
{
    return QStringLiteral("Use the NAS's IP address rather than its name so it connects even when "
                          "name discovery (mDNS) is flaky. The password is asked by Berthline: "
                          "the first mount shows a login window with \"Remember this password in "
                          "my keyring\".");
}

QStringList mountWays()
{
    // The order is fixed by mountWayIndex: 0 is the fast mount, 1 the desktop's.
    return {QStringLiteral("Mount for editing (fast)"), QStringLiteral("Desktop (GVfs)")};
}

int mountWayIndex(const NetworkShare& share, const KernelMountChoice::Tools& tools)
{
    // A stored way decides without looking at the tools. Without one the picker shows what choose
    // would pick, and an address that can't be read falls to 1, the desktop's mount.
    if (share.mountWay)
        return *share.mountWay == ShareMountWay::fast ? 0 : 1;
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    return url && KernelMountChoice::choose(share, *url, tools).kernel ? 0 : 1;
}

QString mountWayNote(const NetworkShare& share, const KernelMountChoice::Tools& tools)
{
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    if (!url)
        return {};
    // Asked even when the share has a stored way, unlike in mountWayIndex, because the note also
    // needs the reason in `why`.
    const KernelMountChoice::Choice choice = KernelMountChoice::choose(share, *url, tools);
    if (choice.kernel)
        return QStringLiteral("A kernel mount under /media: full speed, and files open for "
                              "writing as editing applications need.");
    // With a reason the note tells why the kernel mount is not used; with none it describes the
    // desktop's mount in general.
    if (!choice.why.isEmpty())
        return QStringLiteral("Mounted through GVfs: ") + choice.why;
    return QStringLiteral("The desktop's own mount (GVfs): slower, and some applications cannot "
                          "write their project files there.");
}

} // namespace ShareTexts
