#pragma once

#include <QString>
#include <functional>
#include <optional>

// What the window asking for an encrypted drive's passphrase shows.
struct PassphraseRequest {
    QString driveID;
    QString name;
    qint64 size = 0;
    QString error; // why the passphrase given before did not open it; empty the first time
};

// What the user typed. Berthline hands it to the disk service (and to the keyring when asked
// to remember it) and keeps no copy.
struct PassphraseAnswer {
    QString passphrase;
    bool remember = false;
};

// Asks the user for an encrypted drive's passphrase. Implemented by the window that asks, and
// by tests.
class PassphrasePrompt
{
public:
    using Reply = std::function<void(std::optional<PassphraseAnswer>)>;

    virtual ~PassphrasePrompt() = default;

    // Call `reply` once, on the main thread, with none when the user cancels. The reply may
    // come after this call has returned.
    virtual void askPassphrase(const PassphraseRequest& request, Reply reply) = 0;
    // The drive went away: its open question is closed as if cancelled.
    virtual void withdraw(const QString& driveID) = 0;
};
