#pragma once

#include "network/NetworkPasswords.h"

typedef struct _GCancellable GCancellable;

// Server passwords in the Secret Service (libsecret) under GVfs's network-password schema, with
// the attributes GVfs itself gives them (user, server, protocol, and the port when it is not
// the usual one), so both find each other's. Asynchronous on GLib's main context (Qt's main
// loop); requests still open when this object goes are cancelled and their completions dropped.
class SecretNetworkPasswords final : public NetworkPasswords
{
public:
    SecretNetworkPasswords();
    ~SecretNetworkPasswords() override;
    SecretNetworkPasswords(const SecretNetworkPasswords&) = delete;
    SecretNetworkPasswords& operator=(const SecretNetworkPasswords&) = delete;

    void lookup(const NetworkPasswordKey& key, Found found) override;
    void store(const NetworkPasswordKey& key, const QString& password, Stored done) override;

private:
    GCancellable* m_cancellable;
};
