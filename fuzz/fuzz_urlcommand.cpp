// berthline:// URLs come from scripts and other programs. The first line of the input is the URL,
// the others name the projects ("p:") and drives ("d:", "m:" when mounted) it is decided against.
// A decision that acts on an item names one that exists and matches; a strict decode reads back
// what percent-encoding its result gives.
#include "FuzzCheck.h"
#include "app/UrlCommand.h"

#include <QUrl>

using UrlCommand::Action;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = Fuzz::text(data, size).split(u'\n');
    const QString url = lines.first();
    QStringList projects;
    QList<UrlCommand::DriveEntry> drives;
    for (const QString& line : lines.mid(1)) {
        if (line.startsWith(QLatin1String("p:")))
            projects.append(line.mid(2));
        else if (line.startsWith(QLatin1String("d:")) || line.startsWith(QLatin1String("m:")))
            drives.append({line.mid(2), line.startsWith(u'm')});
    }

    const UrlCommand::Decision decision = UrlCommand::decide(url, projects, drives);
    switch (decision.action) {
    case Action::turnOnProject:
    case Action::turnOffProject:
    case Action::toggleProject:
        FUZZ_CHECK(decision.index >= 0 && decision.index < projects.size());
        FUZZ_CHECK(projects.at(decision.index).compare(decision.name, Qt::CaseInsensitive) == 0);
        break;
    case Action::mountDrive:
    case Action::unmountDrive:
    case Action::ejectDrive:
        FUZZ_CHECK(decision.index >= 0 && decision.index < drives.size());
        FUZZ_CHECK(drives.at(decision.index).name.compare(decision.name, Qt::CaseInsensitive) == 0);
        break;
    case Action::notFound:
    case Action::unknownCommand:
        FUZZ_CHECK(decision.isAlert() && !decision.title.isEmpty());
        break;
    default:
        FUZZ_CHECK(decision.index == -1);
        break;
    }

    if (const std::optional<QString> decoded = UrlCommand::strictPercentDecode(url)) {
        FUZZ_CHECK(decoded->isValidUtf16());
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(*decoded));
        FUZZ_CHECK(UrlCommand::strictPercentDecode(encoded) == decoded);
    }
    UrlCommand::nameFromUrl(url);
    return 0;
}
