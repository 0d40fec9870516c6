#include "platform/NameOrder.h"

#include <QCollator>
#include <QLocale>

namespace
{

// The numeric, case-blind comparison needs a real language's collation rules: the "C" locale
// (what services, containers and CI run with) silently falls back to comparing code points, which
// puts "Disk 10" before "disk 9". English rules stand in for it.
QLocale collationLocale()
{
    const QLocale system = QLocale::system().collation();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

QCollator makeCollator()
{
    QCollator collator(collationLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

int NameOrder::compare(const QString& a, const QString& b)
{
    // One collator per thread: a collator sets itself up on first use, so it cannot be shared
    // between threads, and building one per comparison would be slow for long lists.
    thread_local const QCollator collator = makeCollator();
    return collator.compare(a, b);
}
