// The configuration file as found on disk, whatever it holds. A document that decodes is written
// back and read again unchanged: every change the user makes rewrites the whole file from what was
// decoded, so a value that does not survive that trip is lost at the next change. The same
// document read as a layer (the user's, or a studio's with its locks) merges without a fault, and
// the user's layer written back keeps its keys.
#include "FuzzCheck.h"
#include "config/ConfigCodec.h"
#include "config/ConfigMerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const std::optional<ConfigLayer> studio =
        ConfigCodec::decodeLayer(bytes, ConfigCodec::Layer::studio);
    const std::optional<ConfigLayer> user =
        ConfigCodec::decodeLayer(bytes, ConfigCodec::Layer::user);
    // Only the studio's reading knows "locked": a document it takes, the user's reading takes.
    FUZZ_CHECK(!studio || user);
    if (user) {
        const QList<ConfigMerge::StudioLayer> layers =
            studio ? QList<ConfigMerge::StudioLayer>{{QStringLiteral("/etc/xdg"), *studio}}
                   : QList<ConfigMerge::StudioLayer>{};
        const ConfigMerge::Merged merged = ConfigMerge::merge(layers, *user);
        const ConfigLayer next = ConfigMerge::userLayer(layers, *user, merged.config);
        const std::optional<ConfigLayer> reread =
            ConfigCodec::decodeLayer(ConfigCodec::encodeLayer(next), ConfigCodec::Layer::user);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(reread->values == next.values);
    }

    QString error;
    const std::optional<AppConfig> config = ConfigCodec::decode(bytes, &error);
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
