// The entry of the tray application's module, called by the program once it knows that this start
// is the main instance (see app/DesktopModule.h).
#include "app/StartMode.h"
#include "ui/Application.h"

#include <QApplication>

extern "C" Q_DECL_EXPORT int berthline_desktop_main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Berthline"));
    // No display name: Qt would append it to every window title ("Berthline Settings —
    // Berthline"); without one, titles stand as they are and alerts still read "Berthline".
    QApplication::setDesktopFileName(QStringLiteral("io.github.berthline.Berthline"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/io.github.berthline.Berthline.svg")));
    // The program lives in the tray: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartMode mode = StartMode::decide(arguments, QStringLiteral(BERTHLINE_VERSION));
    Application application(mode);
    if (const std::optional<int> status = application.start())
        return *status;
    return QApplication::exec();
}
