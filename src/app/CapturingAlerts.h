#pragma once

#include "platform/Alerts.h"

#include <QStringList>

// The alerts of the program, shown on screen, except while a scripted caller waits for the
// outcome of its commands (`berthline --wait`): then their texts are collected for the caller and
// every question takes its non-destructive answer (the last button: Cancel, do not force).
class CapturingAlerts final : public Alerts
{
public:
    explicit CapturingAlerts(Alerts& shown) : m_shown(shown) {}

    int run(const QString& title, const QString& info, const QList<Button>& buttons) override;

    // Starts collecting; returns what was collected since at the end. One waited-for request
    // runs at a time, so captures never nest.
    void beginCapture();
    QStringList endCapture();
    bool capturing() const { return m_capturing; }

private:
    Alerts& m_shown;
    bool m_capturing = false;
    QStringList m_captured;
};
