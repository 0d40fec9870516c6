// Stands in for the main instance in the single-instance tests, as a process of its own:
//   instance_helper answer STATUS [ALERT...]  owns the name; Run answers STATUS and the alerts
//   instance_helper hang                      owns the name, then never runs its event loop again
//   instance_helper die                       owns the name; exits in the middle of a Run call
// It ends when its bus goes away, so a test that fails half-way leaves nothing behind.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance(bus);
    if (instance.claim() != SingleInstance::Claim::owned) {
        std::fprintf(stderr, "instance_helper: the name is not ours\n");
        return 1;
    }
    if (mode == u"hang") {
        for (;;)
            QThread::sleep(60);
    }
    if (mode == u"die") {
        instance.setRunner([](const QStringList&, const SingleInstance::Done&) { std::_Exit(0); });
    } else {
        const int status = arguments.value(1).toInt();
        const QStringList alerts = arguments.mid(2);
        instance.setRunner([status, alerts](const QStringList&, SingleInstance::Done done) {
            QTimer::singleShot(0, [done, status, alerts] { done(status, alerts); });
        });
    }
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!QDBusConnection::sessionBus().isConnected())
            app.quit();
    });
    watch.start(200);
    return app.exec();
}
