// Drive templates are files that users write by hand and pass around. One that reads is written
// back and read again unchanged; a folder entry is either refused or a clean path inside the
// volume (empty for the volume itself); a size text is either refused or a positive size.
#include "FuzzCheck.h"
#include "setup/DriveTemplate.h"
#include "setup/SizeText.h"

namespace
{

void checkFolder(const QString& entry)
{
    const std::optional<QString> folder = DriveTemplate::folderInsideVolume(entry);
    if (!folder || folder->isEmpty())
        return;
    FUZZ_CHECK(!folder->startsWith(u'/'));
    FUZZ_CHECK(!folder->contains(QChar(0)));
    for (const QString& step : folder->split(u'/'))
        FUZZ_CHECK(!step.isEmpty() && step != QLatin1String(".") && step != QLatin1String(".."));
    FUZZ_CHECK(DriveTemplate::folderInsideVolume(*folder) == folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    checkFolder(text);
    if (const std::optional<qint64> bytes = SizeText::parse(text))
        FUZZ_CHECK(*bytes > 0);

    const std::optional<DriveTemplate> read = DriveTemplate::fromJson(Fuzz::bytes(data, size));
    if (!read)
        return 0;
    const std::optional<DriveTemplate> again = DriveTemplate::fromJson(read->toJson());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *read);
    for (const DriveTemplate::Volume& volume : read->expanded(QStringLiteral("Day 1"))) {
        FUZZ_CHECK(!volume.name.contains(QLatin1String("{PROJECT}")));
        for (const QString& folder : volume.folders.value_or(QStringList()))
            checkFolder(folder);
    }
    return 0;
}
