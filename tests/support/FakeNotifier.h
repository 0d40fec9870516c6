#pragma once

#include "platform/Notifier.h"

#include <QList>
#include <utility>

// Records notifications instead of showing them.
class FakeNotifier final : public Notifier
{
public:
    QList<std::pair<QString, QString>> posted; // title, body

    void notify(const QString& title, const QString& body) override
    {
        posted.append({title, body});
    }
};
