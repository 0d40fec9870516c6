#pragma once

#include <QString>
#include <optional>

// The size texts of templates ("quota", "reserve"), in the notation of the macOS disk tool so
// that templates travel between systems: a number, optionally with a fraction, and an optional
// unit — B (bytes), S (512-byte sectors), K, M, G, T, P (powers of 1000, also written KB, MB…)
// or KiB, MiB, GiB, TiB, PiB (powers of 1024); letter case and blanks before the unit do not
// matter. A number without a unit counts bytes.
namespace SizeText
{

// The size in bytes, rounded down; none for a text that is not a size, for zero, and for sizes
// beyond 64 bits.
std::optional<qint64> parse(const QString& text);

} // namespace SizeText
