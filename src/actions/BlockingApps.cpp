/*
 * Looks up, away from the main thread, which programs hold each still mounted drive.
 */
#include "actions/BlockingApps.h"

#include "platform/Background.h"

namespace BlockingApps
{

void find(Background& background, QObject* context, Lookup lookup,
          const QList<UnmountFailure>& failures, Done done)
{
    background.run<QList<UnmountFailure>>(
        context, Background::Lane::tool,
        [lookup = std::move(lookup), failures] {
            // A captured value is const inside this lambda, so a copy is filled in and returned.
            QList<UnmountFailure> found = failures;
            for (UnmountFailure& failure : found)
                if (failure.drive.mountURL)
                    failure.blockingApps = lookup(*failure.drive.mountURL);
            return found;
        },
        std::move(done));
}

} // namespace BlockingApps
