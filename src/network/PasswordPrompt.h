#pragma once

#include "config/NetworkShare.h"

#include <QString>
#include <functional>
#include <optional>

// What the user typed when a server wanted a password. Berthline hands it to the mount service
// and keeps no copy; `remember` asks the service to save it in the desktop keyring.
struct Credentials {
    QString user;
    QString password;
    bool remember = false;
};

// Asks the user for a share's password. Implemented by the window that asks, and by tests.
class PasswordPrompt
{
public:
    using Reply = std::function<void(std::optional<Credentials>)>;

    virtual ~PasswordPrompt() = default;

    // `user` is the account to offer (the share's, else the one the server suggests); `again` is
    // true when the password given before was refused. Call `reply` once, on the main thread,
    // with none when the user cancels. The reply may come after this call has returned.
    virtual void askPassword(const NetworkShare& share, const QString& user, bool again,
                             Reply reply) = 0;
};
