#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The desktop keyring, where the passphrases of encrypted drives are remembered under their
// drive ids. Every call is asynchronous: its completion runs once, on the main thread, after the
// call has returned. A keyring that cannot be reached finds nothing and stores nothing.
class PassphraseKeyring
{
public:
    using Found = std::function<void(std::optional<QString> passphrase)>;
    // None when it was done, else the keyring's reason (its own words).
    using Done = std::function<void(std::optional<QString> refusal)>;
    using Listed = std::function<void(const QSet<QString>& driveIDs)>;

    virtual ~PassphraseKeyring() = default;

    virtual void lookup(const QString& driveID, Found found) = 0;
    // `label` is what the keyring's own manager shows for the entry.
    virtual void store(const QString& driveID, const QString& label, const QString& passphrase,
                       Done done) = 0;
    virtual void forget(const QString& driveID, Done done) = 0;
    // The drive ids whose passphrases it holds.
    virtual void list(Listed listed) = 0;
};
