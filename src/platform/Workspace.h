#pragma once

#include <QString>
#include <optional>

// The other programs of the user's session: questions about them, and the desktop's way of
// opening things.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // Whether Avid Media Composer is running now.
    virtual bool isMediaComposerRunning() const = 0;

    // The name the desktop shows for the application running as process `pid` (the Name of the
    // desktop entry that starts that program), or none when no entry matches. May read many
    // small files: safe to call on any thread, and meant for a background one.
    virtual std::optional<QString> applicationName(qint64 pid) const = 0;

    // Opens the application, folder or document at `path` the way the desktop would on a double
    // click. Returns at once; what the desktop then does is its own business and nothing is
    // reported back. A path that does not exist is skipped without a word.
    virtual void open(const QString& path) = 0;
};
