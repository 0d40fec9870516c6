#pragma once

#include "state/EngineSnapshot.h"

#include <QObject>
#include <functional>

// The views' one way into the engine: its state now, and a signal for each kind of change, so a
// view redraws for what it shows and never holds on to a manager. The composition root makes it
// and forwards the managers' signals to it.
class StateFeed final : public QObject
{
    Q_OBJECT
public:
    using Read = std::function<EngineSnapshot()>;

    explicit StateFeed(Read read, QObject* parent = nullptr);

    EngineSnapshot snapshot() const { return m_read(); }

Q_SIGNALS:
    void configChanged();
    void drivesChanged();
    void inFlightChanged();
    void spaceChanged();
    void avidStatesChanged();

private:
    Read m_read;
};
