#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// What every fuzz target shares: a failed expectation aborts, which both libFuzzer and the replay
// driver report as a crash with the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace Fuzz
{

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Text as a parser of typed or received text gets it. An odd first byte reads the rest as UTF-16,
// so that lone surrogates and other text that no UTF-8 decoding yields reach the parser too.
inline QString text(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    if (data[0] & 1) {
        // Copied, not cast: the bytes need not be aligned for 16-bit units.
        QString utf16(qsizetype((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(utf16.data(), data + 1, size_t(utf16.size()) * 2);
        return utf16;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}

} // namespace Fuzz
