#pragma once

#include <QString>

// A refusal or failure reported by the disk service for one request.
struct DiskError {
    enum class Kind {
        busy,            // the volume is in use
        notPermitted,    // the user may not do this (or declined to authenticate)
        notFound,        // the disk is gone
        wrongPassphrase, // an encrypted volume refused the passphrase
        other,           // anything else the service reports: its own name and text tell
    };

    Kind kind = Kind::other;
    QString name; // the service's error name, e.g. org.freedesktop.UDisks2.Error.Failed
    QString text; // the service's own message, may be empty

    // The message the user sees: the service's own text first, then a fallback for the kind.
    QString message() const;

    friend bool operator==(const DiskError&, const DiskError&) = default;
};
