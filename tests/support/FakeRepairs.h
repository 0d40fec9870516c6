#pragma once

#include "disks/RepairService.h"

#include <QList>
#include <QSet>

// A scripted check and repair: tests say which types can be repaired and answer each request.
class FakeRepairs final : public RepairService
{
public:
    struct Request {
        QString bsdName;
        Done done;
    };

    QSet<QString> repairable;
    QList<Request> pending;

    bool canRepair(const QString& filesystemType) const override
    {
        return repairable.contains(filesystemType);
    }
    void checkAndRepair(const QString& bsdName, Done done) override
    {
        pending.append({bsdName, std::move(done)});
    }
};
