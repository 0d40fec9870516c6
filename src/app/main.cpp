#include "app/DesktopModule.h"
#include "app/InstanceClient.h"
#include "app/LaunchActivation.h"
#include "app/ListMode.h"
#include "app/StartMode.h"
#include "control/WindowFrameStore.h"
#include "disks/UDisks2Service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <cstdio>

namespace
{

void write(FILE* stream, const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stream);
    std::fflush(stream);
}

// A start that finds the application running hands its request over and ends; none found, it
// answers nothing here. Runs inside a QCoreApplication: no GUI library is loaded for it.
std::optional<int> handOver(const StartMode& mode)
{
    // A connection of its own, closed before the main instance's application object exists: the
    // main instance must answer on a connection that its own event loop serves.
    const QString name = QStringLiteral("berthline-hand-over");
    const auto close = qScopeGuard([&name] { QDBusConnection::disconnectFromBus(name); });
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
        write(stderr, QStringLiteral("berthline: the session bus cannot be reached: %1")
                          .arg(bus.lastError().message()));
        return mode.wait ? int(InstanceClient::unreachable) : 1;
    }
    InstanceClient::Options options;
    options.program = QCoreApplication::applicationFilePath();
    options.programArguments = {StartMode::backgroundArgument()};
    InstanceClient client(bus, options);

    InstanceClient::Result result;
    if (mode.wait) {
        // Starts an instance in the background when none runs, as a URL launch would.
        result = client.runAndWait(mode.urls);
        for (const QString& alert : std::as_const(result.alerts))
            write(stderr, alert);
    } else if (!client.instanceRunning()) {
        return std::nullopt;
    } else {
        // What the launcher gave this start, so that the running instance's window may take
        // the focus in its place.
        const QVariantMap platformData =
            LaunchActivation::fromEnvironment(QProcessEnvironment::systemEnvironment())
                .platformData();
        if (mode.handOver() == StartMode::HandOver::open)
            result = client.open(mode.urls, platformData);
        else if (mode.handOver() == StartMode::HandOver::activate)
            result = client.activate(platformData);
    }
    if (!result.problem.isEmpty())
        write(stderr, QStringLiteral("berthline: ") + result.problem);
    return result.status;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartMode mode = StartMode::decide(arguments, QStringLiteral(BERTHLINE_VERSION));
    write(stderr, mode.ignoredNotice());
    switch (mode.kind) {
    case StartMode::Kind::help:
    case StartMode::Kind::version:
        write(stdout, mode.output);
        return 0;
    case StartMode::Kind::usage:
        write(stderr, mode.output);
        return mode.exitStatus;
    case StartMode::Kind::list: {
        QCoreApplication app(argc, argv);
        UDisks2Service service;
        return ListMode::run(service, mode.stable, WindowFrameStore::defaultFolder());
    }
    case StartMode::Kind::run:
        break;
    }

    {
        // The application object of a hand-over: Qt Core only, gone before the GUI's own.
        QCoreApplication app(argc, argv);
        if (const std::optional<int> status = handOver(mode))
            return *status;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY")) &&
        !environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        write(stderr, QStringLiteral("berthline: no display: the tray application needs a desktop "
                                     "session (berthline --list works without one)."));
        return mode.wait ? int(InstanceClient::unreachable) : 1;
    }
    return DesktopModule::run(argc, argv);
}
