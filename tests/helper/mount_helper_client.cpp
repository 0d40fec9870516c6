// A caller of the mount helper as another user: drops to the uid and gid given, then makes one
// call on the system bus (DBUS_SYSTEM_BUS_ADDRESS) and prints "ok RESULT" or "error NAME MESSAGE".
//   mount_helper_client UID GID mount URL USER PASSWORD [KEY=VALUE...]   (true/false, digits;
//   vers, domain and cache as text)
//   mount_helper_client UID GID unmount PATH [lazy]
//   mount_helper_client UID GID list
#include "helper/MountHelperNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <cstdio>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const gid_t gid = gid_t(atoi(argv[2]));
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid_t(atoi(argv[1]))) != 0) {
        std::perror("drop privileges");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(3);
    QDBusMessage call;
    auto method = [&](const char* name) {
        return QDBusMessage::createMethodCall(
            MountHelperNames::service(), MountHelperNames::objectPath(),
            MountHelperNames::interface(), QString::fromUtf8(name));
    };
    if (args.value(0) == u"mount" && args.size() >= 4) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 2;
        const QByteArray password = args[3].toUtf8();
        if (::write(pipeFds[1], password.constData(), size_t(password.size())) != password.size())
            return 2;
        ::close(pipeFds[1]);
        QVariantMap options;
        for (const QString& pair : args.mid(4)) {
            const QString key = pair.section(u'=', 0, 0);
            const QString value = pair.section(u'=', 1);
            bool number = false;
            const int n = value.toInt(&number);
            if (key == u"vers" || key == u"domain" || key == u"cache")
                options.insert(key, value); // the helper takes these as text only
            else if (value == u"true" || value == u"false")
                options.insert(key, value == u"true");
            else if (number)
                options.insert(key, n);
            else
                options.insert(key, value);
        }
        call = method("Mount");
        call << args[1] << args[2] << QVariant::fromValue(QDBusUnixFileDescriptor(pipeFds[0]))
             << options;
        ::close(pipeFds[0]);
    } else if (args.value(0) == u"unmount" && args.size() >= 2) {
        call = method("Unmount");
        QVariantMap options;
        if (args.value(2) == u"lazy")
            options.insert(QStringLiteral("lazy"), true);
        call << args[1] << options;
    } else if (args.value(0) == u"list") {
        call = method("MountPoints");
    } else {
        return 2;
    }
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 120'000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::printf("error %s %s\n", qPrintable(reply.errorName()),
                    qPrintable(reply.errorMessage()));
        return 1;
    }
    QStringList out;
    for (const QVariant& value : reply.arguments())
        out << (value.typeId() == QMetaType::QStringList ? value.toStringList().join(u'|')
                                                         : value.toString());
    std::printf("ok %s\n", qPrintable(out.join(u' ')));
    return 0;
}
