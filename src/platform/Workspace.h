#pragma once

#include <QString>
#include <optional>

// Questions about the other programs running in the user's session.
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
};
