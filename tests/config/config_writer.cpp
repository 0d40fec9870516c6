// Writes configurations through the store as fast as it can, each one numbered, until it is
// killed. Every configuration is made of one project named "gen-<n>" and enough known drives to
// make a write take a while, so a kill often lands inside one.
// Usage: config_writer FOLDER FIRST
#include "config/ConfigStore.h"
#include "platform/SystemScheduler.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 64;
    SystemScheduler scheduler;
    ConfigStore store(QString::fromLocal8Bit(argv[1]), scheduler);
    AppConfig config = store.config();
    config.knownDrives.clear();
    for (int i = 0; i < 400; ++i) {
        KnownDrive drive;
        drive.id =
            QStringLiteral("0B9C5A3E-%1-4A2B-9C3D-AAAAAAAAAAAA").arg(i, 4, 10, QLatin1Char('0'));
        drive.name = QStringLiteral("Drive %1").arg(i);
        drive.size = qint64(i) * 1000000000;
        config.knownDrives.append(drive);
    }
    config.projects = {Project{}};
    // Said once the store has read the file: from here on every moment is inside a write.
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    for (qint64 n = QByteArray(argv[2]).toLongLong();; ++n) {
        config.projects[0].name = QStringLiteral("gen-%1").arg(n);
        store.setConfig(config);
    }
}
