// lsof's field output ("-F pcn"), as read when a volume is busy. The first line of the input is
// the folder asked about (empty for a whole volume). Every program is named once, never blank.
#include "FuzzCheck.h"
#include "disks/AppsUsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString within = lineEnd < 0 ? QString() : text.left(lineEnd);
    const QString output = lineEnd < 0 ? text : text.mid(lineEnd + 1);
    // Some processes have a desktop name, some an empty one (which keeps the command name).
    const AppsUsing::NameOf nameOf = [](qint32 pid) -> std::optional<QString> {
        if (pid % 3 == 0)
            return QStringLiteral("App %1").arg(pid);
        if (pid % 3 == 1)
            return QString();
        return std::nullopt;
    };

    const QStringList names = AppsUsing::parse(output, nameOf, within);
    for (qsizetype i = 0; i < names.size(); ++i) {
        FUZZ_CHECK(!names.at(i).isEmpty());
        FUZZ_CHECK(names.indexOf(names.at(i)) == i);
    }
    if (!within.isEmpty())
        FUZZ_CHECK(names.size() <= AppsUsing::parse(output, nameOf).size());
    return 0;
}
