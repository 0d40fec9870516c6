/*
 * Copies the configuration, drives and running operations, but leaves media state, space and
 * responsiveness to lookups.
 */
#include "menu/MenuState.h"

#include "app/Engine.h"

MenuState MenuState::of(Engine& engine)
{
    MenuState state;
    state.config = engine.store.config();
    state.drives = engine.disks.drives();
    state.inFlight = engine.actions.inFlight();
    // The lookups capture pointers to the engine's parts, so they must not be called after the
    // engine is gone.
    const MediaSettings* media = &engine.media;
    state.avid = [media](const Drive& drive) { return media->avidState(drive); };
    const DiskManager* disks = &engine.disks;
    state.space = [disks](const QUrl& url) { return disks->space(url); };
    state.responding = [disks](const QUrl& url) { return disks->responding(url); };
    return state;
}
