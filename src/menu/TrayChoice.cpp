#include "menu/TrayChoice.h"

#include <QStringList>

namespace TrayChoice
{

Icon choose(const Session& session)
{
    if (session.wayland)
        return Icon::itemShowsWindow;
    if (!session.watcher)
        return Icon::qtXEmbed;
    // The watcher must be the shell's own (the extension runs inside it), on a session that
    // calls itself GNOME ("GNOME", "ubuntu:GNOME"): another desktop with a watcher reports
    // clicks as it should, and a watcher of some other program on GNOME is not the extension.
    bool gnome = false;
    for (const QString& name : session.currentDesktop.split(u':', Qt::SkipEmptyParts))
        gnome = gnome || name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0;
    if (gnome && session.watcherProgram == QLatin1String("gnome-shell") && session.xembedTray)
        return Icon::ownXEmbed;
    return Icon::itemPopsUp;
}

} // namespace TrayChoice
