#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The "Avid MediaFiles" / "OMFI MediaFiles" folder at the top of a volume. Media Composer sees a
// volume's media through that folder; renaming it with the suffix " OFF" hides the media, renaming
// it back shows it again.
//
// Only direct subfolders of the mount point count. Hidden entries (names starting with a full
// stop), files and symbolic links are ignored: renaming a link to a media folder would not hide the
// media it points to, so a link is never taken for the folder itself.
//
// Both operations list the mount point and rename on the calling thread: they are meant for the top
// level of a local volume, from the main thread.
namespace AvidMedia
{

// The media folder state of one volume.
class State
{
public:
    enum class Kind {
        inactive, // only switched-off folders; name() is the first one found
        none,     // no media folder at all, or the volume could not be listed
        active,   // a media folder under its plain name, and no switched-off one
        conflict, // both a plain and a switched-off folder
    };

    State() = default;
    static State inactive(const QString& name) { return State(Kind::inactive, name); }
    static State none() { return State(Kind::none, {}); }
    static State active() { return State(Kind::active, {}); }
    static State conflict() { return State(Kind::conflict, {}); }

    Kind kind() const { return m_kind; }
    // The switched-off folder's name as found on the volume; empty unless inactive.
    QString name() const { return m_name; }

    friend bool operator==(const State&, const State&) = default;

private:
    State(Kind kind, const QString& name) : m_kind(kind), m_name(name) {}

    Kind m_kind = Kind::none;
    QString m_name;
};

// The media folder names, in the order they are tried, and the suffix that hides a folder.
inline const QString avidFolder = QStringLiteral("Avid MediaFiles");
inline const QString omfiFolder = QStringLiteral("OMFI MediaFiles");
inline const QString offSuffix = QStringLiteral(" OFF");

// Reads the state of the volume mounted at `mountPoint`; none when it cannot be listed.
State state(const QUrl& mountPoint);

// Shows (`active`) or hides the volume's media by renaming its media folders. Every folder is
// tried even after a failure; the answer is none on success, else the errors joined by line feeds.
// Nothing is ever replaced: a rename whose destination exists is skipped and reported.
std::optional<QString> set(bool active, const QUrl& mountPoint);

} // namespace AvidMedia
