#pragma once

#include "platform/Workspace.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>

// A scripted session. Name lookups may come from any thread; each records the thread it ran on.
class FakeWorkspace final : public Workspace
{
public:
    bool mediaComposerRunning = false;
    QStringList opened; // paths handed to open(), in order

    void setName(qint64 pid, const QString& name)
    {
        QMutexLocker lock(&m_mutex);
        m_names.insert(pid, name);
    }
    QList<QThread*> lookupThreads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

    bool isMediaComposerRunning() const override { return mediaComposerRunning; }
    std::optional<QString> applicationName(qint64 pid) const override
    {
        QMutexLocker lock(&m_mutex);
        m_threads.append(QThread::currentThread());
        const auto found = m_names.constFind(pid);
        return found == m_names.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    void open(const QString& path) override { opened.append(path); }

private:
    mutable QMutex m_mutex;
    QHash<qint64, QString> m_names;
    mutable QList<QThread*> m_threads;
};
