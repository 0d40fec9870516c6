#include "app/ListMode.h"
#include "disks/UDisks2Service.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Berthline"));
    if (ListMode::requested(QCoreApplication::arguments())) {
        UDisks2Service service;
        return ListMode::run(service);
    }
    std::fputs("berthline: the tray application is not available in this build yet; "
               "use `berthline --list`.\n",
               stderr);
    return 64;
}
