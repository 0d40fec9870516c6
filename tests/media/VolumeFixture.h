#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A stand-in for a mounted volume named "Media": a folder whose top level is built from, and read
// back as, short entry descriptions:
//   "d:Name"         folder holding one file (media that must survive every rename)
//   "e:Name"         empty folder
//   "f:Name"         file with content
//   "z:Name"         empty file (as the indexing markers are)
//   "l:Name:Target"  symbolic link to Target (relative to the volume); read back as "l:Name"
class VolumeFixture
{
public:
    VolumeFixture();
    ~VolumeFixture();

    QString path() const { return m_root.path() + QStringLiteral("/Media"); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }

    // Creates the entries at the top level; false (with a warning) when one could not be made.
    bool create(const QStringList& entries);
    // Every top-level entry, hidden ones included, sorted as text.
    QStringList snapshot() const;

    // Makes the top level refuse changes; the error number that changes then fail with, or 0 when
    // this machine cannot do it. Root ignores permissions, so as root the folder is made immutable
    // (ext4, btrfs, xfs). Undone by the destructor.
    int freeze();

private:
    QTemporaryDir m_root;
    bool m_immutable = false;
};
