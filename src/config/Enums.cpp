/*
 * Converts six enumerations to and from the text kept in the configuration file. Each one has a
 * single table of pairs, and both directions scan that same table from the front, so a case and
 * its text cannot drift apart. The public functions only pick the table for their type; the two
 * templates do the searching. Nothing here changes at run time, so calls may come in any order.
 */
#include "config/Enums.h"

#include <array>
#include <utility>

namespace
{

// One table per enumeration keeps the raw values and the case order in a single place.
constexpr std::array<std::pair<MountPolicy, const char*>, 3> mountPolicies{{
    {MountPolicy::mountNormally, "mountNormally"},
    {MountPolicy::dontAutoMount, "dontAutoMount"},
    {MountPolicy::ask, "ask"},
}};
// The count is written by hand. Too small does not compile; too large adds an entry with a null
// text, which valueOf would match against an empty string.
constexpr std::array<std::pair<MenuLayout, const char*>, 2> menuLayouts{{
    {MenuLayout::flat, "flat"},
    {MenuLayout::grouped, "grouped"},
}};
constexpr std::array<std::pair<AvidPolicy, const char*>, 3> avidPolicies{{
    {AvidPolicy::leave, "leave"},
    {AvidPolicy::active, "active"},
    {AvidPolicy::inactive, "inactive"},
}};
// "leave" also stands in the table above; the enumeration type, not the text, decides which table
// is searched.
constexpr std::array<std::pair<SpotlightPolicy, const char*>, 3> spotlightPolicies{{
    {SpotlightPolicy::leave, "leave"},
    {SpotlightPolicy::off, "off"},
    {SpotlightPolicy::on, "on"},
}};
constexpr std::array<std::pair<SleepPolicy, const char*>, 3> sleepPolicies{{
    {SleepPolicy::drivesAndShares, "drivesAndShares"},
    {SleepPolicy::sharesOnly, "sharesOnly"},
    {SleepPolicy::nothing, "nothing"},
}};
constexpr std::array<std::pair<ShareMountWay, const char*>, 2> shareMountWays{{
    {ShareMountWay::fast, "fast"},
    {ShareMountWay::desktop, "desktop"},
}};

template <typename E, std::size_t N>
QString rawOf(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [candidate, raw] : table) {
        if (candidate == value)
            return QString::fromLatin1(raw);
    }
    // A value without an entry, such as a case added to the enumeration alone, gives a null
    // string.
    return {};
}

// Raw values are matched exactly, letter case included, as the file stores them.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, const QString& raw)
{
    for (const auto& [value, candidate] : table) {
        if (raw == QLatin1String(candidate))
            return value;
    }
    // Unknown text stays distinct from every valid case, so the caller chooses the fallback: "ask"
    // gives MountPolicy::ask, "Ask" gives nothing.
    return std::nullopt;
}

} // namespace

QString rawValue(MountPolicy value)
{
    return rawOf(mountPolicies, value);
}
QString rawValue(MenuLayout value)
{
    return rawOf(menuLayouts, value);
}
QString rawValue(AvidPolicy value)
{
    return rawOf(avidPolicies, value);
}
QString rawValue(SpotlightPolicy value)
{
    return rawOf(spotlightPolicies, value);
}
QString rawValue(SleepPolicy value)
{
    return rawOf(sleepPolicies, value);
}
QString rawValue(ShareMountWay value)
{
    return rawOf(shareMountWays, value);
}

// The header declares the general template without a body, so a type without its own
// specialization fails at link time.
template <> std::optional<MountPolicy> fromRawValue<MountPolicy>(const QString& raw)
{
    return valueOf(mountPolicies, raw);
}

template <> std::optional<MenuLayout> fromRawValue<MenuLayout>(const QString& raw)
{
    return valueOf(menuLayouts, raw);
}

template <> std::optional<AvidPolicy> fromRawValue<AvidPolicy>(const QString& raw)
{
    return valueOf(avidPolicies, raw);
}

template <> std::optional<SpotlightPolicy> fromRawValue<SpotlightPolicy>(const QString& raw)
{
    return valueOf(spotlightPolicies, raw);
}

template <> std::optional<SleepPolicy> fromRawValue<SleepPolicy>(const QString& raw)
{
    return valueOf(sleepPolicies, raw);
}

template <> std::optional<ShareMountWay> fromRawValue<ShareMountWay>(const QString& raw)
{
    return valueOf(shareMountWays, raw);
}
