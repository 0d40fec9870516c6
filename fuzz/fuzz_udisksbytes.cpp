// Byte strings as UDisks2 sends them (device names, mount points): with one trailing NUL, several,
// or none, and in any encoding. None is left with a trailing NUL, and a UTF-8 name comes out as
// exactly the path the system uses.
#include "FuzzCheck.h"
#include "disks/UDisks2PropertyCache.h"

#include <QFile>
#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QVariant value = UDisks2PropertyCache::normalized(QVariant(bytes));
    FUZZ_CHECK(value.metaType() == QMetaType::fromType<QString>());
    const QString name = value.toString();
    FUZZ_CHECK(!name.endsWith(QChar(0)));

    QByteArray trimmed = bytes;
    while (trimmed.endsWith('\0'))
        trimmed.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(trimmed);
    if (!utf8.hasError())
        FUZZ_CHECK(QFile::encodeName(name) == trimmed);
    return 0;
}
