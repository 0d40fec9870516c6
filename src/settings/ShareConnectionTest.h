#pragma once

#include "config/NetworkShare.h"

#include <QObject>
#include <QString>
#include <optional>

class ShareManager;

// Test Connection of the network shares editor: whether the share's server answers on the port
// its kind of share uses. One test at a time; its result belongs to the editor, not to a share,
// so it stays on screen when another share is selected, until the next test.
class ShareConnectionTest final : public QObject
{
    Q_OBJECT
public:
    // An absent server is given up after this.
    static constexpr double timeoutSeconds = 3.0;

    explicit ShareConnectionTest(ShareManager& network, QObject* parent = nullptr);

    bool testing() const { return m_testing; }
    std::optional<QString> result() const { return m_result; }

    // Whether the address names a server to test.
    static bool canTest(const NetworkShare& share);

    // Starts probing the share's server and returns at once; false (nothing started) while a
    // test runs or when the address names no server. changed() tells when it starts and ends.
    bool start(const NetworkShare& share);

Q_SIGNALS:
    void changed();

private:
    ShareManager& m_network;
    std::optional<QString> m_result;
    bool m_testing = false;
};
