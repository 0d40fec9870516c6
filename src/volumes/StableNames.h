#pragma once

#include <QList>
#include <QString>
#include <functional>

// The names of the Volumes folder's links: one per drive or share, after its known name, the
// same on every plug-in. Pure rules, so the table tests see every case.
namespace StableNames
{

// The longest name in UTF-8 bytes: the file system's limit (255) less room for " 99999".
constexpr int maxBytes = 240;

// `name` as one entry of a folder: a slash becomes a hyphen, control characters (C0, DELETE,
// C1, the line and paragraph separators) are dropped, white space and dots at the start are
// stripped (no hidden entry, never "." or ".."), white space at the end too, and the whole is
// cut to `maxBytes` on a character boundary. A name left empty becomes "Drive".
QString sanitised(const QString& name);

// The n-th name tried for `base` (n counts from 1): "Rushes", "Rushes 2", "Rushes 3", ...
QString candidate(const QString& base, int n);

// One drive's name in the folder, kept in the state file. The list's order is the order in
// which the drives were first given a name.
struct Assignment {
    QString id;
    QString base; // the sanitised known name the name was made from
    QString name;

    friend bool operator==(const Assignment&, const Assignment&) = default;
};

// A drive that is to have a link now, with its sanitised known name.
struct Wanted {
    QString id;
    QString base;

    friend bool operator==(const Wanted&, const Wanted&) = default;
};

// The assignments after giving every drive of `wanted` its name. `taken(name)` says whether
// something that is not ours (a file, a folder, another program's link) stands at that name in
// the folder. Rules, in order:
//  1. A drive's assignment is kept while its base is unchanged and nothing foreign took its name.
//  2. Every other drive of `wanted`, in the order given, gets the first candidate of its base
//     that is neither taken nor held by any assignment (of a drive connected now or not): the
//     names of drives seen before stay theirs while they are away.
//  3. A drive given a new name keeps its place in the list; a drive named for the first time
//     goes at its end.
//  4. Assignments of ids outside `known` (drives the user forgot) and not wanted are dropped.
QList<Assignment> assign(const QList<Assignment>& assignments, const QList<Wanted>& wanted,
                         const QStringList& known,
                         const std::function<bool(const QString& name)>& taken);

} // namespace StableNames
