#pragma once

#include "config/AppConfig.h"
#include "config/ConfigLayer.h"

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

// Whose file a layer is: only a studio's file may lock keys, so only there is "locked" read
// (and a faulty one rejects the document); in the user's file it is an unknown key.
enum class Layer { user, studio };

// The same reading as `decode`, which also says which top-level keys the document sets.
std::optional<ConfigLayer> decodeLayer(const QByteArray& json, Layer kind,
                                       QString* error = nullptr);

// Only the layer's keys (the three lists always), each as `encode` writes it; a shortcut that
// is not set is left out. The "locked" list is never written.
QByteArray encodeLayer(const ConfigLayer& layer);

} // namespace ConfigCodec
