/*
 * Reads a size such as "1.5 TB" in any letter case as whole bytes, rounded down; unreadable text
 * or an unknown unit gives none.
 */
#include "setup/SizeText.h"

#include <QRegularExpression>
#include <cmath>

std::optional<qint64> SizeText::parse(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d+(?:\.\d+)?)\s*([A-Za-z]*)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    struct Unit {
        const char* name;
        double bytes;
    };
    static const Unit units[] = {
        {"", 1},
        {"B", 1},
        {"S", 512},
        {"K", 1e3},
        {"KB", 1e3},
        {"M", 1e6},
        {"MB", 1e6},
        {"G", 1e9},
        {"GB", 1e9},
        {"T", 1e12},
        {"TB", 1e12},
        {"P", 1e15},
        {"PB", 1e15},
        {"KIB", 1024.0},
        {"MIB", 1048576.0},
        {"GIB", 1073741824.0},
        {"TIB", 1099511627776.0},
        {"PIB", 1125899906842624.0},
    };
    for (const Unit& candidate : units) {
        if (unit != QLatin1StringView(candidate.name))
            continue;
        // Digits beyond what a double holds exactly only matter far above any disk size.
        const double bytes = std::floor(match.captured(1).toDouble() * candidate.bytes);
        // "1.5 K" gives 1500, while "0.5 B" rounds down to 0 and is refused. The upper bound keeps
        // the cast within qint64, which ends at about 9.22e18.
        if (!(bytes >= 1) || bytes >= 9.2e18)
            return std::nullopt;
        return qint64(bytes);
    }
    // Reached when the pattern matched but the letters are no known unit, as in "5 XB".
    return std::nullopt;
}
