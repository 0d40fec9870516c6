/*
 * Runs one reachability probe at a time and keeps its outcome as display text. start() checks the
 * address, marks the test as running and hands the probe to the share manager, whose callback
 * stores the text and emits changed() again.
 */
#include "settings/ShareConnectionTest.h"

#include "network/ShareAddress.h"
#include "network/ShareManager.h"
#include "settings/ShareTexts.h"

#include <QPointer>

ShareConnectionTest::ShareConnectionTest(ShareManager& network, QObject* parent)
    : QObject(parent), m_network(network)
{
}

bool ShareConnectionTest::canTest(const NetworkShare& share)
{
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    return url && !url->host().isEmpty();
}

bool ShareConnectionTest::start(const NetworkShare& share)
{
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    if (m_testing || !url || url->host().isEmpty())
        return false;
    m_testing = true;
    // Cleared before the signal, so a listener that reads the state now sees a running test
    // without the previous answer.
    m_result.reset();
    Q_EMIT changed();

    const quint16 port = ShareAddress::probePort(*url);
    // The host as the user wrote it: the URL's own is lower-cased.
    const QString host = ShareAddress::typedHost(share.url, *url);
    m_network.probe(url->host(), port, timeoutSeconds,
                    [self = QPointer(this), host, port](bool answered) {
                        // The answer may arrive after this object is gone; the QPointer is then
                        // null.
                        if (!self)
                            return;
                        self->m_testing = false;
                        self->m_result = ShareTexts::testResult(host, port, answered);
                        Q_EMIT self->changed();
                    });
    return true;
}

#include "moc_ShareConnectionTest.cpp"
