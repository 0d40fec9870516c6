#pragma once

#include "platform/Alerts.h"

// Alerts as application-modal message boxes, brought to the front of the desktop first: the
// program lives in the tray and the user may be working in another application when it asks.
class MessageBoxAlerts final : public Alerts
{
public:
    int run(const QString& title, const QString& info, const QList<Button>& buttons) override;
};
