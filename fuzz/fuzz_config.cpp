// The configuration file as found on disk, whatever it holds. A document that decodes is written
// back and read again unchanged: every change the user makes rewrites the whole file from what was
// decoded, so a value that does not survive that trip is lost at the next change.
#include "FuzzCheck.h"
#include "config/ConfigCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<AppConfig> config = ConfigCodec::decode(Fuzz::bytes(data, size), &error);
    if (!config) {
        // The user is told where the fault is before the file is put aside.
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QByteArray written = ConfigCodec::encode(*config);
    const std::optional<AppConfig> again = ConfigCodec::decode(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *config);
    FUZZ_CHECK(ConfigCodec::encode(*again) == written);
    return 0;
}
