#include "actions/BlockingApps.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>

namespace BlockingApps
{

void find(QObject* context, Lookup lookup, const QList<UnmountFailure>& failures, Done done)
{
    // A continuation bound to `context` is dropped with it: a search that outlives its owner
    // touches nothing.
    auto promise = std::make_shared<QPromise<QList<UnmountFailure>>>();
    promise->future().then(
        context, [done = std::move(done)](const QList<UnmountFailure>& found) { done(found); });
    promise->start();
    QThreadPool::globalInstance()->start([promise, lookup = std::move(lookup), failures] {
        QList<UnmountFailure> found = failures;
        for (UnmountFailure& failure : found)
            if (failure.drive.mountURL)
                failure.blockingApps = lookup(*failure.drive.mountURL);
        promise->addResult(found);
        promise->finish();
    });
}

} // namespace BlockingApps
