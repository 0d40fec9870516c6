#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// A server password in the desktop keyring, under the network-password schema GVfs itself uses
// (org.gnome.keyring.NetworkPassword): a password the file manager saved is found here, and
// one saved here is found by the file manager.
struct NetworkPasswordKey {
    QString user;
    QString server;   // the host, as in the address
    QString protocol; // the scheme: "smb", "nfs"
    int port = 0;     // 0: the protocol's usual port (GVfs leaves the attribute out then)

    // The key for `url` and `user`: none when the address names no host or there is no user.
    static std::optional<NetworkPasswordKey> of(const QUrl& url, const QString& user);
    friend bool operator==(const NetworkPasswordKey&, const NetworkPasswordKey&) = default;
};
