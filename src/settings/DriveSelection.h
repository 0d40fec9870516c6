#pragma once

#include "config/KnownDrive.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The rules of the drives list's multiple selection.
namespace DriveSelection
{

// The drives a row's plug-in picker sets: the whole selection when the row is part of it, so
// that one picker changes every selected drive; else the row's drive alone.
QSet<QString> policyTargets(const QString& rowID, const QSet<QString>& selection);

// The selected drives that may be forgotten: those not connected now, in stored order.
QStringList forgettable(const QList<KnownDrive>& known, const QSet<QString>& selection,
                        const std::function<bool(const QString& id)>& present);

// "Select All" is offered while some drive is not selected.
bool canSelectAll(qsizetype selected, qsizetype known);

// "3 selected", or "No drives selected".
QString countText(qsizetype selected);

} // namespace DriveSelection
