/*
 * Converts a launcher's focus hints between the process environment, the struct and a D-Bus map.
 * Writing and reading the map share two key constants, so fromPlatformData() gets back what
 * platformData() put in.
 */
#include "app/LaunchActivation.h"

namespace
{
const QString tokenKey = QStringLiteral("activation-token");
const QString startupIdKey = QStringLiteral("desktop-startup-id");

QString text(const QVariantMap& data, const QString& key)
{
    // D-Bus gives text as QString; a caller that sent bytes or numbers sent no usable token.
    const QVariant value = data.value(key);
    // A missing key gives an invalid variant, which fails the type test too, so absent and wrongly
    // typed values both come out empty.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

LaunchActivation LaunchActivation::fromEnvironment(const QProcessEnvironment& environment)
{
    return {environment.value(QStringLiteral("XDG_ACTIVATION_TOKEN")),
            environment.value(QStringLiteral("DESKTOP_STARTUP_ID"))};
}

LaunchActivation LaunchActivation::fromPlatformData(const QVariantMap& platformData)
{
    return {text(platformData, tokenKey), text(platformData, startupIdKey)};
}

QVariantMap LaunchActivation::platformData() const
{
    QVariantMap data;
    if (!activationToken.isEmpty())
        data.insert(tokenKey, activationToken);
    if (!startupId.isEmpty())
        data.insert(startupIdKey, startupId);
    return data;
}
