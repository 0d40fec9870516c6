#pragma once

#include <QUrl>
#include <optional>

// A mounted volume as the share code sees it: where it is and, for a network volume, the server
// address it was mounted from.
struct RemoteVolume {
    QUrl mountPoint;             // a file URL; GVfs's URI when GVfs offers no local path
    std::optional<bool> isLocal; // none: the service could not tell
    std::optional<QUrl> source;  // the server address; none for local volumes

    friend bool operator==(const RemoteVolume&, const RemoteVolume&) = default;
};
