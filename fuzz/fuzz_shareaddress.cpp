// Share addresses as typed in the settings. Mounted volumes are matched to shares by host and
// path, with the volume's URL going through the same rules as the typed address, so the URL an
// address with a scheme becomes must give the same host and path when read again. (Text with
// "://" behind other text keeps no scheme and names no server: it can be neither mounted nor
// matched.)
#include "FuzzCheck.h"
#include "network/ShareAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString address = Fuzz::text(data, size);
    const std::optional<QUrl> url = ShareAddress::parsed(address);
    const QString host = ShareAddress::host(url);
    const QString path = ShareAddress::path(url);
    if (!url) {
        FUZZ_CHECK(host.isEmpty() && path.isEmpty());
        return 0;
    }
    FUZZ_CHECK(url->isValid());
    FUZZ_CHECK(ShareAddress::probePort(*url) > 0);
    FUZZ_CHECK(ShareAddress::typedHost(address, *url).compare(url->host(), Qt::CaseInsensitive) ==
               0);
    FUZZ_CHECK(!path.startsWith(u'/') && !path.endsWith(u'/'));

    if (url->scheme().isEmpty())
        return 0;
    const std::optional<QUrl> again = ShareAddress::parsed(url->toString(QUrl::FullyEncoded));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(ShareAddress::host(again) == host);
    FUZZ_CHECK(ShareAddress::path(again) == path);
    return 0;
}
