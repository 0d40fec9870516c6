#pragma once

#include "state/EngineSnapshot.h"

#include <QString>
#include <optional>

// One drive's row in the control window, as it is drawn: its texts, icon, bar and which of its
// controls work, all decided from the engine's state at one moment. Plain value: the window
// compares an old row with a new one and redraws only what differs.
struct DriveRowModel {
    // What the row's menu offers for the drive's Avid media.
    enum class AvidSwitch { none, activate, deactivate };

    // Rows inside a project card are indented under the card's title.
    static constexpr int projectIndent = 32;
    // Below this share of free space the bar turns red.
    static constexpr double lowFreeShare = 0.1;

    Drive drive;
    int indent = 0;
    QString icon;         // freedesktop icon name
    bool mounted = false; // drawn in the primary colour when mounted, the secondary when not
    QString label;        // one line; the full text is also the tool tip
    QString badge;        // the Avid badge, empty for none
    QString status;       // the progress label while busy, else the detail text
    bool busy = false;    // a spinner; button and menu disabled
    std::optional<double> usedShare; // the free-space bar (0..1 used), none for no bar
    bool lowSpace = false;           // the bar in red
    // The status in the warning colour: below the low-space warning's threshold, or read-only.
    bool warning = false;
    QString button; // "Mount" or "Unmount"
    bool showInFileManager = false;
    QString stablePath; // "Copy Stable Path" copies it; empty: the drive has none
    bool eject = false;
    AvidSwitch avid = AvidSwitch::none;

    static DriveRowModel of(const Drive& drive, int indent, const EngineSnapshot& sources);

    // The rules, each on its own.
    static QString iconOf(const Drive& drive);
    // The drive's name; with its device name when another drive of `drives` has the same name.
    static QString labelOf(const Drive& drive, const QList<Drive>& drives);
    static QString badgeOf(const std::optional<AvidMedia::State>& state);
    // `space` only counts for a mounted drive with the free-space display on.
    static QString detailOf(const Drive& drive, const std::optional<VolumeSpace::Space>& space,
                            bool showFreeSpace);

    friend bool operator==(const DriveRowModel&, const DriveRowModel&) = default;
};
