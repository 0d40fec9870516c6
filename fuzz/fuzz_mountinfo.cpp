// /proc/self/mountinfo. Any text parses to at most one entry a line, each mount point holding
// itself. Then a line as the kernel writes it (blank, tab, line feed and backslash as octal
// escapes) around a mount point and a source taken from the input must give both back exactly.
#include "FuzzCheck.h"
#include "platform/MountTable.h"

namespace
{

QString kernelEscaped(const QString& field)
{
    QString out;
    for (const QChar c : field) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\\')
            out += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = Fuzz::bytes(data, size);
    const QList<MountTable::Entry> entries = MountTable::parse(text);
    FUZZ_CHECK(entries.size() <= text.count('\n') + 1);
    for (const MountTable::Entry& entry : entries) {
        if (entry.mountPoint.startsWith(u'/'))
            FUZZ_CHECK(MountTable::mountPointOf(entry.mountPoint, entries).size() >=
                       entry.mountPoint.size());
    }

    // Paths hold no NUL; the input's first NUL-free line splits into mount point and source.
    const QString fields = QString::fromUtf8(text.left(text.indexOf('\0')));
    const qsizetype cut = fields.indexOf(u'\x01');
    const QString mountPoint = u'/' + fields.left(cut);
    const QString source = cut < 0 ? QStringLiteral("/dev/sdb1") : fields.mid(cut + 1);
    const QByteArray line = QStringLiteral("36 35 8:17 / %1 rw,nosuid shared:7 - exfat %2 rw\n")
                                .arg(kernelEscaped(mountPoint), kernelEscaped(source))
                                .toUtf8();
    const QList<MountTable::Entry> one = MountTable::parse(line);
    FUZZ_CHECK(one.size() == 1);
    FUZZ_CHECK(one.first().majorMinor == QLatin1String("8:17"));
    FUZZ_CHECK(one.first().mountPoint == mountPoint);
    FUZZ_CHECK(one.first().source == source);
    return 0;
}
