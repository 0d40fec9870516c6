#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class ApplicationAdaptor;
class CommandsAdaptor;

// The main instance's side of "one instance per session": owns the application id on the session
// bus and answers org.freedesktop.Application (what desktop launchers call) and our Commands
// interface (what `berthline --wait` calls). It knows nothing of drives: requests leave as signals,
// and waiting commands go to the runner that the application installs.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Reports the outcome of a waiting command: the exit status for the caller and the alert
    // texts the commands raised, in order.
    using Done = std::function<void(int status, const QStringList& alerts)>;
    // Runs `urls` in order and calls `done` once, when their work has finished.
    using Runner = std::function<void(const QStringList& urls, Done done)>;

    enum class Claim {
        owned, // this process is the instance
        taken, // another process holds the name: hand over to it
        failed // no bus, or the bus refused: see errorText()
    };

    explicit SingleInstance(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Exports the interfaces, then asks for the name without queueing, so that two starts at the
    // same moment cannot both become the instance.
    Claim claim();
    QString errorText() const { return m_error; }

    // Waiting commands that arrived before a runner was installed are run now, in arrival order.
    void setRunner(Runner runner);

Q_SIGNALS:
    // A plain second start, or a launcher's activation: show the control window.
    // `platformData` may carry "activation-token" / "desktop-startup-id" for raising it.
    void activateRequested(const QVariantMap& platformData);
    // URLs handed over, in the order received.
    void openRequested(const QStringList& urls, const QVariantMap& platformData);
    void actionRequested(const QString& name, const QVariantList& parameter,
                         const QVariantMap& platformData);

private:
    friend class ApplicationAdaptor;
    friend class CommandsAdaptor;

    struct Waiting {
        QStringList urls;
        QDBusMessage call;
    };

    void run(const QStringList& urls, const QDBusMessage& call);
    void start(const Waiting& waiting);

    QDBusConnection m_bus;
    Runner m_runner;
    QList<Waiting> m_waiting;
    QString m_error;
    bool m_registered = false;
    bool m_owned = false;
};
