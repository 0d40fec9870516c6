#pragma once

#include "config/AppConfig.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The JSON form of the configuration file.
namespace ConfigCodec
{

// Reads a whole document, all or nothing: any structural fault (a value of the wrong type, an
// unknown enumeration value, a remembered drive without one of its four keys or with a bad date,
// an incomplete shortcut, an id that is not a UUID) rejects the document. Unknown keys are
// ignored and missing optional keys take their defaults. When `error` is given, a rejected
// document leaves there where in the document the fault is, for the user who must mend it.
std::optional<AppConfig> decode(const QByteArray& json, QString* error = nullptr);

// Pretty-printed with keys sorted; optional keys appear only when set.
QByteArray encode(const AppConfig& config);

} // namespace ConfigCodec
