#include "platform/ByteCount.h"

#include <array>

QString ByteCount::text(qint64 bytes)
{
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // The magnitude as unsigned: the negation of the most negative count does not fit a qint64.
    const quint64 magnitude = bytes < 0 ? 0 - quint64(bytes) : quint64(bytes);
    if (magnitude < 1000)
        return sign + QString::number(magnitude) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    // Whole tenths of the unit, rounded half up, computed in integers so that no count lands
    // on the wrong side of a rounding edge. A count that rounds to 1000.0 of one unit is shown
    // as 1.0 of the next.
    static constexpr std::array<const char*, 6> units{"kB", "MB", "GB", "TB", "PB", "EB"};
    quint64 tenthDivisor = 100; // a tenth of a kB
    std::size_t unit = 0;
    quint64 tenths = (magnitude + tenthDivisor / 2) / tenthDivisor;
    while (tenths >= 10000 && unit + 1 < units.size()) {
        tenthDivisor *= 1000;
        ++unit;
        tenths = (magnitude + tenthDivisor / 2) / tenthDivisor;
    }
    return sign + QStringLiteral("%1.%2 %3")
                      .arg(tenths / 10)
                      .arg(tenths % 10)
                      .arg(QLatin1String(units[unit]));
}
