#pragma once

#include <QString>

// How a name from outside (a volume label, a share or project name) is shown to the user. Labels
// are written by whoever formatted the drive, so they may hold tabs, line feeds or terminal escape
// sequences; shown as they are, one label could add lines to an alert or push a row's text out of
// place. Only what is shown changes: stored names and the names commands match stay exact.
namespace DisplayName
{

// The name as one line of visible text. Each C0 control character (U+0000 to U+001F) and DELETE
// becomes its control picture (U+2400 to U+241F, U+2421: a tab shows as "␉"), so the user can
// still tell which character the label holds; C1 controls and the line and paragraph separators
// (U+2028, U+2029), which have no picture, become U+FFFD. Everything else is kept as it is.
QString oneLine(const QString& name);

} // namespace DisplayName
