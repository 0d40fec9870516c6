/*
 * Copies the engine's configuration, drives and in-flight labels, and wraps its lookups as
 * functions.
 */
#include "control/ControlSources.h"

#include "app/Engine.h"

ControlSources ControlSources::of(const Engine& engine)
{
    const DiskManager& disks = engine.disks;
    const MediaSettings& media = engine.media;
    const ConfigStore& store = engine.store;
    // The values follow the struct's member order. The lambdas capture references, so the engine
    // must outlive the result.
    return {store.config(),
            disks.drives(),
            engine.actions.inFlight(),
            [&disks](const QUrl& url) { return disks.space(url); },
            [&media](const Drive& drive) { return media.avidState(drive); },
            [&store](const QString& id) { return store.knownName(id); },
            [&disks](const QUrl& url) { return disks.responding(url); }};
}
