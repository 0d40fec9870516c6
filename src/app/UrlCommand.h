#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a berthline:// URL asks for, decided from the names alone. The caller owns the engine: it
// runs the action on the project or drive at `index`, or shows the alert.
namespace UrlCommand
{

enum class Action {
    mountAll,
    unmountAll,
    ejectAll,
    turnOnProject,
    turnOffProject,
    toggleProject,
    mountDrive,
    unmountDrive,
    ejectDrive,
    notFound,      // alert: no project or drive of that name
    unknownCommand // alert: the command is not one of ours
};

struct DriveEntry {
    QString name;
    bool mounted = false;
};

struct Decision {
    Action action = Action::unknownCommand;
    int index = -1; // into the project list or the drive list, for the per-item actions
    QString name;   // the decoded name from the URL's path
    QString title;  // alert title, for the two alerts
    QString info;   // alert informative text, for the two alerts

    bool isAlert() const { return action == Action::notFound || action == Action::unknownCommand; }
    friend bool operator==(const Decision&, const Decision&) = default;
};

// Decodes every "%XY" escape of `text` into its byte and reads the bytes as UTF-8. Nothing when an
// escape is malformed ("%" not followed by two hexadecimal digits) or the bytes are not valid
// UTF-8; QUrl's own decoding would pass such input through or substitute characters.
std::optional<QString> strictPercentDecode(const QString& text);

// The name a URL's path carries: decoded once as a URL path, every "/" trimmed from both ends,
// then decoded once more (names are often escaped twice by the scripts that build the URLs). Any
// decoding failure gives the empty name.
QString nameFromUrl(const QString& urlText);

// Decides what `urlText` (as received) asks for. `projects` are the project names in
// configuration order, `drives` the drives in list order; the first case-insensitive whole-name
// match wins in each.
Decision decide(const QString& urlText, const QStringList& projects,
                const QList<DriveEntry>& drives);

} // namespace UrlCommand
