/*
 * Looks for the desktop library beside the executable, then under ../lib/berthline, loads it and
 * hands control to its entry function. The first candidate that loads and has the entry wins;
 * loader errors are gathered and printed only when none does.
 */
#include "app/DesktopModule.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <dlfcn.h>

namespace
{
const char* const moduleName = "libberthline-desktop.so";
const char* const entryName = "berthline_desktop_main";
using Entry = int (*)(int, char**);

QString programFolder()
{
    // /proc names the program actually running, wherever it was started from.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}
} // namespace

namespace DesktopModule
{

int run(int argc, char** argv)
{
    const QString folder = programFolder();
    const QStringList candidates = {
        folder + u'/' + QLatin1StringView(moduleName),
        folder + QStringLiteral("/../lib/berthline/") + QLatin1StringView(moduleName),
    };
    QByteArray problems;
    for (const QString& candidate : candidates) {
        // An absent file adds nothing to problems, so the "not installed" text appears only when
        // neither candidate exists.
        if (!QFileInfo::exists(candidate))
            continue;
        // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
        // tried, and not midway through the run.
        void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            problems += dlerror();
            continue;
        }
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName)))
            return entry(argc, argv);
        problems += dlerror();
    }
    std::fprintf(stderr, "berthline: the tray application cannot be loaded: %s\n",
                 problems.isEmpty() ? "its module is not installed beside the program"
                                    : problems.constData());
    return 1;
}

} // namespace DesktopModule
