#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QProcess;

// Runs a mount tool at a path fixed when the helper was built, with a fixed environment, no
// standard input, and the password (when there is one) as descriptor 3 and PASSWD_FD=3, as
// mount.cifs reads it; the helper itself never reads the password. `done` is called once with
// whether the tool succeeded and what it printed; a tool that runs over a minute is killed.
class MountTool final : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool ok, const QString& output)>;
    MountTool(const QString& program, const QStringList& arguments, int passwordFd, Done done,
              QObject* parent);

private:
    void finish(bool ok);

    QProcess* m_process;
    Done m_done;
};
