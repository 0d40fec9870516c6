#include "app/UrlCommand.h"

#include <QStringDecoder>
#include <QUrl>

namespace
{

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The first match wins: with "Work" and "work" both in the list, either spelling gives the lower
// index.
int firstMatch(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

UrlCommand::Decision notFound(const QString& name)
{
    return {UrlCommand::Action::notFound, -1, name,
            QStringLiteral("No project or drive named \"%1\"").arg(name),
            QStringLiteral(
                "Names must match a project or a connected drive exactly (case doesn't matter).")};
}

UrlCommand::Decision unknownCommand(const QString& urlText, const QString& name)
{
    return {UrlCommand::Action::unknownCommand, -1, name,
            QStringLiteral("Unknown Berthline command"),
            urlText + QStringLiteral("\n\nUse berthline://mount/NAME, unmount/NAME, toggle/NAME, "
                                     "eject/DRIVE, mount-all, unmount-all, or eject-all.")};
}

} // namespace

namespace UrlCommand
{

// For example, "%C3%A9" gives the bytes C3 A9 and reads as one accented letter, while "%FF" alone
// is not UTF-8 and gives nullopt.
std::optional<QString> strictPercentDecode(const QString& text)
{
    // Plain characters stand for their UTF-8 bytes, each escape for one byte; the bytes together
    // must then read as UTF-8.
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'%') {
            // Copies the whole run up to the next escape at once. Converting character by
            // character would split surrogate pairs and spoil anything outside the basic plane.
            qsizetype next = text.indexOf(u'%', i);
            if (next < 0)
                next = text.size();
            bytes += QStringView(text).mid(i, next - i).toUtf8();
            i = next;
            continue;
        }
        // Two digits must follow the percent sign. In "a%4" it stands at 1 and the size is 3, so 1
        // + 2 >= 3 rejects the text before at() could run past the end.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text.at(i + 1));
        const int low = hexValue(text.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 3;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// Decodes twice, with the slashes trimmed in between. "/My%2520Disk/" becomes "/My%20Disk/", then
// "My%20Disk", then "My Disk". A failure in either pass gives an empty name.
QString nameFromUrl(const QString& urlText)
{
    const QUrl url(urlText);
    // The fully encoded path keeps the escapes as written, so that the first decoding is as strict
    // as the second.
    std::optional<QString> path = strictPercentDecode(url.path(QUrl::FullyEncoded));
    if (!path)
        return {};
    qsizetype begin = 0;
    qsizetype end = path->size();
    // Trimming follows the first decoding, so an escaped slash (%2F) at either end goes too;
    // slashes inside the name stay.
    while (begin < end && path->at(begin) == u'/')
        ++begin;
    while (end > begin && path->at(end - 1) == u'/')
        --end;
    return strictPercentDecode(path->mid(begin, end - begin)).value_or(QString());
}

Decision decide(const QString& urlText, const QStringList& projects,
                const QList<DriveEntry>& drives)
{
    const QString command = QUrl(urlText).host().toLower();
    const QString name = nameFromUrl(urlText);

    // Both look-ups come first and are the same for every command.
    const int project = firstMatch(projects, name);
    QStringList driveNames;
    for (const DriveEntry& drive : drives)
        driveNames << drive.name;
    const int drive = firstMatch(driveNames, name);
    // The index is tested first because at(-1) is out of range when no drive matched.
    const bool driveMounted = drive >= 0 && drives.at(drive).mounted;

    // The three "-all" commands do not need a match; the name is only passed along.
    if (command == u"mount-all")
        return {Action::mountAll, -1, name, {}, {}};
    if (command == u"unmount-all")
        return {Action::unmountAll, -1, name, {}, {}};
    if (command == u"eject-all")
        return {Action::ejectAll, -1, name, {}, {}};
    // A project wins over a drive of the same name, whatever its state. A drive matches only while
    // unmounted; one already mounted ends in notFound().
    if (command == u"mount") {
        if (project >= 0)
            return {Action::turnOnProject, project, name, {}, {}};
        if (drive >= 0 && !driveMounted)
            return {Action::mountDrive, drive, name, {}, {}};
        return notFound(name);
    }
    if (command == u"unmount") {
        if (project >= 0)
            return {Action::turnOffProject, project, name, {}, {}};
        if (drive >= 0 && driveMounted)
            return {Action::unmountDrive, drive, name, {}, {}};
        return notFound(name);
    }
    // Here the mount state picks the action instead of ruling the drive out, so any matching drive
    // gives a decision.
    if (command == u"toggle") {
        if (project >= 0)
            return {Action::toggleProject, project, name, {}, {}};
        if (drive >= 0)
            return {driveMounted ? Action::unmountDrive : Action::mountDrive, drive, name, {}, {}};
        return notFound(name);
    }
    // Projects are not consulted: a name that matches only a project is not found, and a drive can
    // be ejected whether mounted or not.
    if (command == u"eject") {
        if (drive >= 0)
            return {Action::ejectDrive, drive, name, {}, {}};
        return notFound(name);
    }
    return unknownCommand(urlText, name);
}

} // namespace UrlCommand
