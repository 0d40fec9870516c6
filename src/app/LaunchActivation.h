#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

// What a launcher gives a program so that the window it asked for may take the focus: Wayland's
// activation token (XDG_ACTIVATION_TOKEN) and X11's startup notification id
// (DESKTOP_STARTUP_ID). A second start passes its own on to the running instance, in the
// platform_data of org.freedesktop.Application, under the keys launchers use there.
struct LaunchActivation {
    QString activationToken;
    QString startupId;

    bool isEmpty() const { return activationToken.isEmpty() && startupId.isEmpty(); }

    // From the environment a launcher started this process with; empty variables count as unset.
    static LaunchActivation fromEnvironment(const QProcessEnvironment& environment);
    // From platform_data; values of another type than text are ignored.
    static LaunchActivation fromPlatformData(const QVariantMap& platformData);
    // "activation-token" and "desktop-startup-id", each only when set.
    QVariantMap platformData() const;

    friend bool operator==(const LaunchActivation&, const LaunchActivation&) = default;
};
