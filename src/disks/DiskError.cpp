#include "disks/DiskError.h"

#include "disks/VolumeTrouble.h"

QString DiskError::message() const
{
    // The service's text names the device and the crypto library's errno, not the cause.
    if (kind == Kind::wrongPassphrase)
        return QStringLiteral("The passphrase is not correct.");
    // The raw text stays: it is what a search or a colleague's advice starts from.
    if (const auto words = VolumeTrouble::refusalWords(*this, {}))
        return text.trimmed().isEmpty()
                   ? words->body
                   : words->body + QStringLiteral(" (The system said: %1)").arg(text.trimmed());
    if (!text.trimmed().isEmpty())
        return text.trimmed();
    switch (kind) {
    case Kind::notPermitted:
        return QStringLiteral("Not permitted.");
    case Kind::busy:
        return QStringLiteral("The drive is in use.");
    case Kind::notFound:
        return QStringLiteral("Drive not connected");
    case Kind::wrongPassphrase:
    case Kind::hibernated:
    case Kind::unclean:
    case Kind::unsupported:
    case Kind::other:
        break;
    }
    // An error the program does not know: name it, so that it can be looked up.
    return name.isEmpty() ? QStringLiteral("Unknown error") : QStringLiteral("Error %1").arg(name);
}
