#pragma once

#include "commands/DriveCommand.h"

// The rules every way in shares, as pure functions.
namespace CommandRules
{

// Whether the command asks before it acts. Only where a person sent it from the screen: a URL
// from a script or a shortcut pressed on purpose acts at once. (The drive actions still ask where
// the act itself calls for it: other volumes on an ejected disk, applications holding files.)
bool asksFirst(DriveCommand::Verb verb, CommandOrigin origin);

// Whether the command names a project, a drive, or nothing.
enum class Target { none, project, drive };
Target targetOf(DriveCommand::Verb verb);

} // namespace CommandRules
