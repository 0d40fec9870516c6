#pragma once

#include "media/AvidMedia.h"
#include "media/MediaSettings.h"

#include <QMetaType>
#include <QTest>
#include <optional>

Q_DECLARE_METATYPE(AvidMedia::State)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

// Readable comparison failures.
namespace QTest
{

// QTest frees the returned text with delete[], so even fixed words are copied with qstrdup.
template <> inline char* toString(const AvidMedia::State& state)
{
    switch (state.kind()) {
    case AvidMedia::State::Kind::inactive:
        return qstrdup(qPrintable("inactive(" + state.name() + ")"));
    case AvidMedia::State::Kind::none:
        return qstrdup("none");
    case AvidMedia::State::Kind::active:
        return qstrdup("active");
    case AvidMedia::State::Kind::conflict:
        return qstrdup("conflict");
    }
    return qstrdup("?");
}

// "(none)" keeps an unset optional distinct from one holding an empty string.
template <> inline char* toString(const std::optional<QString>& text)
{
    return text ? QTest::toString(*text) : qstrdup("(none)");
}

template <> inline char* toString(const std::optional<bool>& value)
{
    return value ? qstrdup(*value ? "true" : "false") : qstrdup("(none)");
}

} // namespace QTest

// Switches the drive's media and waits for the answer (the switch runs in the background); a
// switch that never answers fails the comparison that follows.
inline std::optional<QString> switchAvid(MediaSettings& settings, bool active, const Drive& drive)
{
    std::optional<std::optional<QString>> answer;
    settings.setAvid(active, drive, [&](const std::optional<QString>& error) { answer = error; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 30'000))
        return QStringLiteral("(no answer)");
    return *answer;
}
