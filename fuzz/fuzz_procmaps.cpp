// /proc/<pid>/maps of any process, read to find programs that map a file on a volume: only
// absolute file names come out, never the same one twice in a row. The first line also stands
// for a folder asked about, which always holds itself.
#include "FuzzCheck.h"
#include "disks/OpenFiles.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray maps = Fuzz::bytes(data, size);
    const QStringList files = OpenFiles::mappedFiles(maps);
    FUZZ_CHECK(files.size() <= maps.count('\n') + 1);
    for (qsizetype i = 0; i < files.size(); ++i) {
        FUZZ_CHECK(files.at(i).startsWith(u'/'));
        FUZZ_CHECK(i == 0 || files.at(i) != files.at(i - 1));
    }

    const QString folder = QFile::decodeName(maps.left(maps.indexOf('\n')));
    if (!folder.isEmpty()) {
        FUZZ_CHECK(OpenFiles::isUnder(folder, folder));
        FUZZ_CHECK(OpenFiles::isUnder(folder + QStringLiteral("/x"), folder));
    }
    for (const QString& file : files)
        OpenFiles::isUnder(file, folder);
    return 0;
}
