#pragma once

#include "ActionsBed.h"
#include "state/EngineSnapshot.h"

#include <QHash>
#include <QSet>

// The engine of ActionsBed with drives made in one line, and the two lookups that read volumes
// (Avid folders, free space) answered from tables instead.
struct MenuBed : ActionsBed {
    // A local volume `bsdName` (on its own whole disk, the name without the trailing digit).
    Drive local(const QString& name, const QString& bsdName, bool mounted)
    {
        const QString uuid = QStringLiteral("0b9c5a3e-%1-4a2b-9c3d-aaaaaaaaaaaa")
                                 .arg(++m_count, 4, 10, QLatin1Char('0'));
        return add(bsdName, name, uuid, bsdName.chopped(1), mounted);
    }

    void configure(const std::function<void(AppConfig&)>& change)
    {
        AppConfig config = store.config();
        change(config);
        store.setConfig(config);
        settle();
    }

    static Project project(const QString& name, const QStringList& driveIDs)
    {
        Project p;
        p.name = name;
        p.driveIDs = driveIDs;
        return p;
    }

    EngineSnapshot state() const
    {
        EngineSnapshot state = engine.snapshot();
        state.avid = [this](const Drive& d) -> std::optional<AvidMedia::State> {
            const auto it = avid.constFind(d.id);
            return it == avid.cend() ? std::nullopt : std::optional(*it);
        };
        state.space = [this](const QUrl& url) -> std::optional<VolumeSpace::Space> {
            const auto it = space.constFind(url);
            return it == space.cend() ? std::nullopt : std::optional(*it);
        };
        state.responding = [this](const QUrl& url) { return !stalled.contains(url); };
        return state;
    }

    QHash<QString, AvidMedia::State> avid; // drive id -> state
    QHash<QUrl, VolumeSpace::Space> space; // mount URL -> figures
    QSet<QUrl> stalled;                    // mount URLs whose reads go unanswered

private:
    int m_count = 0;
};
