#include "network/NetworkPasswordKey.h"

std::optional<NetworkPasswordKey> NetworkPasswordKey::of(const QUrl& url, const QString& user)
{
    if (url.host().isEmpty() || user.isEmpty())
        return std::nullopt;
    // GVfs stores the port only when the address names one other than the usual.
    const int port = url.port(0) == 445 && url.scheme() == u"smb" ? 0 : url.port(0);
    return NetworkPasswordKey{user, url.host(), url.scheme().toLower(), port};
}
