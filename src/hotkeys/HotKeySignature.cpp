#include "hotkeys/HotKeySignature.h"

HotKeySignature::HotKeySignature(const AppConfig& config)
    : all{config.mountAllHotKey, config.unmountAllHotKey, config.ejectAllHotKey,
          config.showWindowHotKey}
{
    // Two projects with one id exist only in a file edited by hand: the first one is recorded,
    // the same one that a press looks up.
    for (const Project& project : config.projects) {
        if (!projects.contains(project.id))
            projects.insert(project.id, project.hotKey);
    }
}
