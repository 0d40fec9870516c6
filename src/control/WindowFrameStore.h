#pragma once

#include <QRect>
#include <QString>
#include <optional>

// Where the user left the program's windows, by window name, in a small file of its own beside
// the configuration's folder: state that is not configuration, so it never rewrites the
// configuration file when a window is moved.
class WindowFrameStore
{
public:
    // `folder` is created when the first frame is saved.
    explicit WindowFrameStore(const QString& folder);

    // $XDG_STATE_HOME/Berthline, or ~/.local/state/Berthline when that variable is unset, empty
    // or relative.
    static QString defaultFolder();

    QString filePath() const { return m_filePath; }

    // The frame saved under `name`; none when there is none or the file cannot be read.
    std::optional<QRect> frame(const QString& name) const;
    // Replaces the file in one step (never half written); the frames of other windows stay.
    // False when the file could not be written.
    bool save(const QString& name, const QRect& frame);

private:
    QString m_filePath;
};
