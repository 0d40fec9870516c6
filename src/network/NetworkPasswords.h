#pragma once

#include "network/NetworkPasswordKey.h"

#include <QString>
#include <functional>
#include <optional>

// The keyring's side, asynchronous: every completion is called once, on the main thread.
class NetworkPasswords
{
public:
    using Found = std::function<void(std::optional<QString> password)>;
    using Stored = std::function<void(bool ok)>;

    virtual ~NetworkPasswords() = default;
    virtual void lookup(const NetworkPasswordKey& key, Found found) = 0;
    virtual void store(const NetworkPasswordKey& key, const QString& password, Stored done) = 0;
};
