#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>

// The order of every list of names shown to the user, as a file manager sorts: letter case
// ignored, runs of digits compared by their value ("Disk 9" before "Disk 10"), letters in the
// alphabetical order of the user's language.
namespace NameOrder
{

// Negative, zero or positive as `a` sorts before, with or after `b`. Names that differ only in
// letter case, or in leading zeros of a number, compare equal.
int compare(const QString& a, const QString& b);

// Sorts `items` by the name `key` gives for each (a function or a member pointer). Stable: items
// whose names compare equal keep their order.
template <typename T, typename KeyFn> void sort(QList<T>& items, KeyFn key)
{
    std::stable_sort(items.begin(), items.end(), [&key](const T& left, const T& right) {
        return compare(std::invoke(key, left), std::invoke(key, right)) < 0;
    });
}

} // namespace NameOrder
