#pragma once

#include <QString>

// Byte counts as the user reads them: decimal units, one decimal ("999 bytes", "1.5 kB",
// "999.9 GB", "2.0 TB").
namespace ByteCount
{

// Always in English number form ("1.5", never "1,5"), whatever the environment's locale: every
// other text of the program is English, and the same count reads the same everywhere. A negative
// count (a fault elsewhere: sizes are never negative) is shown with its sign, not hidden.
QString text(qint64 bytes);

} // namespace ByteCount
