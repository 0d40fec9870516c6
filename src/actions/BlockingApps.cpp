#include "actions/BlockingApps.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace BlockingApps
{

void find(QObject* context, Lookup lookup, const QList<UnmountFailure>& failures, Done done)
{
    // The answer is handed to the main thread and dropped there when `context` is gone by then,
    // so a search that outlives its owner touches nothing. (The owner is checked only on the
    // main thread, where it is destroyed.)
    QPointer<QObject> owner(context);
    QThreadPool::globalInstance()->start([owner = std::move(owner), lookup = std::move(lookup),
                                          failures, done = std::move(done)]() mutable {
        QList<UnmountFailure> found = failures;
        for (UnmountFailure& failure : found)
            if (failure.drive.mountURL)
                failure.blockingApps = lookup(*failure.drive.mountURL);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = std::move(owner), done = std::move(done), found = std::move(found)] {
                if (owner)
                    done(found);
            },
            Qt::QueuedConnection);
    });
}

} // namespace BlockingApps
