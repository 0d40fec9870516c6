#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// How the address text of a configured share becomes a URL, and the host, path and port that the
// rest of the share code works with. Mounted volumes are matched to shares by host and path only,
// so both sides go through the same rules here.
namespace ShareAddress
{

// The address as a URL: trimmed, "smb://" put in front when it names no scheme, parsed as an
// RFC 3986 reference, else percent-encoded and parsed again. None when neither parses.
std::optional<QUrl> parsed(const QString& address);

// Lower-cased host; empty when there is none.
QString host(const std::optional<QUrl>& url);

// The host as the user typed it in `address` (the URL's own host is lower-cased), for messages;
// the URL's host when it cannot be found in the text.
QString typedHost(const QString& address, const QUrl& url);

// Path with its escapes decoded (empty when they do not decode to UTF-8), without leading or
// trailing '/', lower-cased.
QString path(const std::optional<QUrl>& url);

// The TCP port that tells whether the server is there: the address's own port when it names one,
// else the service's usual port (AFP 548, NFS 2049, SMB and anything else 445).
quint16 probePort(const QUrl& url);

} // namespace ShareAddress
