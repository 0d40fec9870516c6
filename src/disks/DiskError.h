#pragma once

#include <QString>

// A refusal or failure reported by the disk service for one request.
struct DiskError {
    enum class Kind {
        busy,            // the volume is in use
        notPermitted,    // the user may not do this (or declined to authenticate)
        notFound,        // the disk is gone
        wrongPassphrase, // an encrypted volume refused the passphrase
        // Mount refusals with a way out of their own:
        hibernated,  // Windows left its session on the volume (hibernation, Fast Startup)
        unclean,     // the file system was not closed properly and its driver wants a check
        unsupported, // no driver here for its file system (APFS, ReFS, ZFS, ...)
        other,       // anything else the service reports: its own name and text tell
    };

    DiskError() = default;
    DiskError(Kind kind, QString name, QString text = {}, QString filesystem = {})
        : kind(kind), name(std::move(name)), text(std::move(text)),
          filesystem(std::move(filesystem))
    {
    }

    Kind kind = Kind::other;
    QString name;       // the service's error name, e.g. org.freedesktop.UDisks2.Error.Failed
    QString text;       // the service's own message, may be empty
    QString filesystem; // for a mount, the type of the file system it was asked to mount

    // The message the user sees: the words for a known mount refusal with the service's text
    // after them, else the service's own text, then a fallback for the kind.
    QString message() const;

    friend bool operator==(const DiskError&, const DiskError&) = default;
};
