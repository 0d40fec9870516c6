#pragma once

#include "menu/MenuItem.h"
#include "menu/RowWidth.h"
#include "state/EngineSnapshot.h"

// The content of the status menu as plain data: which rows, in which order, with which texts,
// marks, pills, alternates and enabled states. Pure functions of the engine's state.
namespace StatusMenuModel
{

struct Menu {
    QList<MenuItem> items;
    // Of every project and drive row, and of the alternates shown in their place.
    qreal width = RowWidth::minimumWidth;
};

// The whole menu: the grouped layout when asked for and there are projects, else the flat one,
// then the foot.
Menu build(const EngineSnapshot& state, const RowWidth::Measure& measure);

// One project's row (for a build, or to refresh a row of the open menu in place).
MenuItem projectRow(const EngineSnapshot& state, const Project& project);
// One drive's row at the given indent.
MenuItem driveRow(const EngineSnapshot& state, const Drive& drive, int indent);
// The items that replace a drive's row while a modifier is held: eject (local drives only),
// then the Avid media switch (when the drive's media folder is on or off).
QList<MenuItem> alternates(const EngineSnapshot& state, const Drive& drive, int indent);

// A drive's name, with its device name added when other drives share the name.
QString driveLabel(const QList<Drive>& drives, const Drive& drive);
// The width every row gets: the widest any project or drive may need, at least the minimum.
qreal rowWidth(const EngineSnapshot& state, const RowWidth::Measure& measure);

bool mountAllEnabled(const QList<Drive>& drives);
bool unmountAllEnabled(const QList<Drive>& drives);

// Whether two builds differ only in what the rows show and in the enabled state of "Mount All"
// and "Unmount All": the open menu is then updated in place rather than rebuilt, so that it does
// not jump (a mount that finishes also reads the drive's Avid state).
bool sameEntries(const QList<MenuItem>& shown, const QList<MenuItem>& built);
// Which alternates show for the held modifier keys: exactly one of them held, or none.
MenuItem::Modifier heldAlternate(bool alt, bool control);

} // namespace StatusMenuModel
