#pragma once

#include "platform/Workspace.h"

#include <QStringList>

class Background;

// The session's programs as the kernel (/proc) and the installed desktop entries describe them;
// things are opened with the desktop's default handler (xdg-open or the portal).
class SystemWorkspace final : public Workspace
{
public:
    // `applicationDirs`: where desktop entries are looked for, most important first (the XDG
    // applications folders by default).
    explicit SystemWorkspace(Background& background,
                             QStringList applicationDirs = defaultApplicationDirs());

    bool isMediaComposerRunning() const override;
    std::optional<QString> applicationName(qint64 pid) const override;
    void open(const QString& path) override;

    static QStringList defaultApplicationDirs();

private:
    Background& m_background;
    QStringList m_applicationDirs;
};
