/*
 * Keeps what is known about each verb in one constant table and answers both questions from it, so
 * a new verb needs a row here as well as its case in the dispatcher.
 */
#include "commands/CommandRules.h"

#include <array>

namespace
{
using Verb = DriveCommand::Verb;
using Target = CommandRules::Target;

struct Rule {
    Verb verb;
    Target target;
    bool asksAtTheScreen; // from the tray menu or a window
};

// One row per verb.
constexpr std::array rules{
    Rule{Verb::none, Target::none, false},
    Rule{Verb::mountAll, Target::none, false},
    Rule{Verb::unmountAll, Target::none, false},
    Rule{Verb::ejectAll, Target::none, true},
    Rule{Verb::turnOn, Target::project, false},
    Rule{Verb::turnOff, Target::project, false},
    Rule{Verb::toggleProject, Target::project, false},
    Rule{Verb::toggleDrive, Target::drive, false},
    Rule{Verb::mount, Target::drive, false},
    Rule{Verb::unmount, Target::drive, false},
    Rule{Verb::eject, Target::drive, false},
    Rule{Verb::toggleAvid, Target::drive, false},
    Rule{Verb::avidOn, Target::drive, false},
    Rule{Verb::avidOff, Target::drive, false},
    Rule{Verb::showInFileManager, Target::drive, false},
    Rule{Verb::openWindow, Target::none, false},
    Rule{Verb::toggleWindow, Target::none, false},
    Rule{Verb::openSettings, Target::none, false},
    Rule{Verb::quit, Target::none, false},
};

// Searches from the top; a verb without a row gets the first one, so Verb::none must stay in
// front. Such a verb then has no target and does not ask.
constexpr const Rule& ruleOf(Verb verb)
{
    for (const Rule& rule : rules)
        if (rule.verb == verb)
            return rule;
    return rules.front();
}
} // namespace

namespace CommandRules
{

bool asksFirst(Verb verb, CommandOrigin origin)
{
    // Both conditions must hold: ejectAll from the window asks, ejectAll from a hot key does not,
    // and mountAll asks from nowhere.
    const bool atTheScreen = origin == CommandOrigin::trayMenu || origin == CommandOrigin::window;
    return atTheScreen && ruleOf(verb).asksAtTheScreen;
}

Target targetOf(Verb verb)
{
    return ruleOf(verb).target;
}

} // namespace CommandRules
