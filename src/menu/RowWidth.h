#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The room a menu row needs, from text widths the caller measures: the widgets pass measurers
// over their fonts, so this stays free of any GUI library.
namespace RowWidth
{

enum class Font { title, detail, button };
using Measure = std::function<qreal(Font font, const QString& text)>;

inline constexpr qreal markX = 9;
inline constexpr qreal titleX = 23;
inline constexpr qreal rightMargin = 14;
inline constexpr qreal pillPadding = 16; // label width + this = pill width
inline constexpr qreal pillGap = 6;
inline constexpr qreal titleDetailGap = 12;
inline constexpr qreal minimumWidth = 260;
inline const QString twoPartSpacing = QStringLiteral("    ");

// Pills with these labels, with the gap left of each: 0 for none.
qreal buttonsWidth(const QStringList& labels, const Measure& measure);
// The width a row needs to show title, detail and pills without overlap. The title-to-detail
// allowance is twice the minimum gap, so that a detail pushed right still clears the pills.
qreal widthNeeded(const QString& title, const QString& detail, const QStringList& buttons,
                  qreal indent, const Measure& measure);
// The width a modifier alternate needs in the row it replaces: its title at the row's title x,
// then four spaces and its dim second part in the detail font.
qreal twoPartWidthNeeded(const QString& title, const QString& secondary, qreal indent,
                         const Measure& measure);

} // namespace RowWidth
