// Berthline's kernel share service as the program uses it, run by an ordinary user inside the
// real-kernel bed: mounts URL through the real mount helper (the password window answers USER and
// PASSWORD, the keyring is empty), prints the volume the service then lists, unmounts it again.
//   kernel_share_client URL USER PASSWORD
// Prints "mounted MOUNT_POINT SOURCE" and "unmounted", or "failed TEXT".
#include "network/KernelShareService.h"
#include "network/NetworkPasswords.h"
#include "network/PasswordPrompt.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace
{

class Answers final : public PasswordPrompt
{
public:
    Credentials credentials;
    void askPassword(const NetworkShare&, const QString&, bool again, Reply reply) override
    {
        QTimer::singleShot(
            0, [this, again, reply] { reply(again ? std::nullopt : std::optional(credentials)); });
    }
};

class EmptyKeyring final : public NetworkPasswords
{
public:
    void lookup(const NetworkPasswordKey&, Found found) override
    {
        QTimer::singleShot(0, [found] { found(std::nullopt); });
    }
    void store(const NetworkPasswordKey&, const QString&, Stored done) override { done(false); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    Answers prompt;
    prompt.credentials = {QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), false};
    KernelShareService shares(QDBusConnection::systemBus(), std::make_unique<EmptyKeyring>());
    shares.setPasswordPrompt(&prompt);
    NetworkShare share;
    share.user = prompt.credentials.user;
    int status = 1;
    shares.mount(QUrl(QString::fromUtf8(argv[1])), share, [&](std::optional<QString> failure) {
        if (failure) {
            std::printf("failed %s\n", qPrintable(*failure));
            app.quit();
            return;
        }
        const QList<RemoteVolume> volumes = shares.volumes();
        if (volumes.size() != 1) {
            std::printf("failed the service lists %lld volumes\n", qlonglong(volumes.size()));
            app.quit();
            return;
        }
        std::printf("mounted %s %s\n", qPrintable(volumes[0].mountPoint.toLocalFile()),
                    qPrintable(volumes[0].source.value_or(QUrl()).toString()));
        shares.unmount(volumes[0].mountPoint, [&](auto error) {
            if (error) {
                std::printf("failed %s\n", qPrintable(error->message));
            } else {
                std::printf("unmounted\n");
                status = 0;
            }
            app.quit();
        });
    });
    app.exec();
    return status;
}
