/*
 * Shows alerts through the wrapped Alerts or, between beginCapture and endCapture, stores their
 * texts and answers without waiting for anyone.
 */
#include "app/CapturingAlerts.h"

int CapturingAlerts::run(const QString& title, const QString& info, const QList<Button>& buttons)
{
    if (!capturing())
        return m_shown.run(title, info, buttons);
    m_captured.append(info.isEmpty() ? title : title + u'\n' + info);
    // With three buttons the answer is 2, the last index.
    return buttons.isEmpty() ? 0 : int(buttons.size()) - 1;
}

void CapturingAlerts::beginCapture()
{
    m_capturing = true;
    m_captured.clear();
}

QStringList CapturingAlerts::endCapture()
{
    m_capturing = false;
    return std::exchange(m_captured, {});
}
