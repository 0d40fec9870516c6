#pragma once

#include "disks/PassphraseKeyring.h"

typedef struct _GCancellable GCancellable;

// The desktop keyring through the Secret Service (libsecret): one item per drive, found by the
// drive's id. Every request is asynchronous on GLib's main context, which is Qt's main loop, so
// nothing waits for the keyring (it may be locked and ask the user to open it). Requests still
// open when this object goes are cancelled and their completions dropped. A request that finds
// the keyring daemon restarted is sent once more on a fresh connection.
class SecretKeyring final : public PassphraseKeyring
{
public:
    SecretKeyring();
    ~SecretKeyring() override;

    SecretKeyring(const SecretKeyring&) = delete;
    SecretKeyring& operator=(const SecretKeyring&) = delete;

    void lookup(const QString& driveID, Found found) override;
    void store(const QString& driveID, const QString& label, const QString& passphrase,
               Done done) override;
    void forget(const QString& driveID, Done done) override;
    void list(Listed listed) override;

private:
    GCancellable* m_cancellable;
};
