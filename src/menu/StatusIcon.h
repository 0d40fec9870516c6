#pragma once

#include "model/Drive.h"

#include <QList>
#include <QMap>
#include <QString>

// What the tray icon shows: which picture and which tool tip, from the drives and the operations
// in flight. A pure function of the engine's state.
namespace StatusIcon
{

enum class Picture {
    none,    // no drive mounted
    mounted, // at least one drive mounted
    busy,    // an operation is running
};

struct Look {
    Picture picture = Picture::none;
    QString toolTip; // "Berthline — ⟨status⟩", for hosts that show one text
    QString status;  // for hosts that show the name as the tool tip's title
    friend bool operator==(const Look&, const Look&) = default;
};

// `inFlight`: drive id -> progress label of the operation running on it.
Look look(const QList<Drive>& drives, const QMap<QString, QString>& inFlight);

} // namespace StatusIcon
