/*
 * Builds the live configuration from the studio's layers and the user's layer, and turns an edited
 * live configuration back into what the user's file should hold. Both directions walk one table of
 * single-value keys and treat the three lists apart, matching entries by id. merge works out the
 * locks first, because every later choice depends on them. userLayer runs merge with an empty user
 * layer to learn what the studio alone gives, then keeps the edits that are the user's own.
 * Nothing here has state beyond constant tables, so the same layers give the same result.
 */
#include "config/ConfigMerge.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace
{

// One top-level value that is not a list: its name in the file, and how to copy and compare it.
struct ScalarKey {
    // Compared with the layers' key sets and the "locked" lists, so this spelling decides which
    // key of the file the value answers to.
    QString name;
    std::function<void(AppConfig& to, const AppConfig& from)> copy;
    std::function<bool(const AppConfig&, const AppConfig&)> same;
    std::function<bool(const AppConfig&)> isSet; // false for a shortcut that is not set
};

template <auto member> ScalarKey scalar(const char* name)
{
    return {QString::fromLatin1(name),
            [](AppConfig& to, const AppConfig& from) { to.*member = from.*member; },
            [](const AppConfig& a, const AppConfig& b) { return a.*member == b.*member; },
            [](const AppConfig& config) {
                // Chosen at compile time: an optional member counts as set only when it holds a
                // value, a plain member always does.
                if constexpr (requires { (config.*member).has_value(); })
                    return (config.*member).has_value();
                else
                    return true;
            }};
}

// The one table behind locking, merging and writing back single values. A member of AppConfig
// missing here would keep its default in merge, could not be locked, and edits to it would not
// reach the user's layer. Built once, at the first call.
const QList<ScalarKey>& scalarKeys()
{
    static const QList<ScalarKey> keys{
        scalar<&AppConfig::defaultPolicy>("defaultPolicy"),
        scalar<&AppConfig::showFreeSpace>("showFreeSpace"),
        scalar<&AppConfig::menuLayout>("menuLayout"),
        scalar<&AppConfig::beforeSleep>("beforeSleep"),
        scalar<&AppConfig::mountAllHotKey>("mountAllHotKey"),
        scalar<&AppConfig::unmountAllHotKey>("unmountAllHotKey"),
        scalar<&AppConfig::ejectAllHotKey>("ejectAllHotKey"),
        scalar<&AppConfig::showWindowHotKey>("showWindowHotKey"),
        scalar<&AppConfig::volumesFolderOn>("volumesFolderOn"),
        scalar<&AppConfig::warnLowSpace>("warnLowSpace"),
        scalar<&AppConfig::volumesFolder>("volumesFolder"),
    };
    return keys;
}

// These two lists lock as a whole. Remembered drives lock only one policy at a time, so a bare
// "knownDrives" in a "locked" list ends up in the notes.
const QString sharesKey = QStringLiteral("shares");
const QString projectsKey = QStringLiteral("projects");

// Locks add up over all studio files: a less important file can lock a key whose value comes from
// a more important one.
ConfigOrigin locksOf(const QList<ConfigMerge::StudioLayer>& studio, QStringList& notes)
{
    // The whole name must match and the id needs at least one character. The id may itself contain
    // dots: "knownDrives.a.b.policy" locks the drive "a.b".
    static const QRegularExpression drivePolicy(
        QRegularExpression::anchoredPattern(QStringLiteral("knownDrives\\.(.+)\\.policy")));
    ConfigOrigin origin;
    for (const ConfigMerge::StudioLayer& layer : studio) {
        for (const QString& name : layer.layer.locked) {
            const bool scalar =
                std::any_of(scalarKeys().cbegin(), scalarKeys().cend(),
                            [&name](const ScalarKey& key) { return key.name == name; });
            if (scalar || name == sharesKey || name == projectsKey)
                origin.lockedKeys.insert(name);
            else if (const QRegularExpressionMatch match = drivePolicy.match(name);
                     match.hasMatch())
                origin.lockedDrivePolicies.insert(match.captured(1));
            else
                notes.append(QStringLiteral("%1: \"%2\" in \"locked\" names nothing that can be "
                                            "locked; it is ignored")
                                 .arg(layer.path, name));
        }
    }
    return origin;
}

// The studio's entries of one list, the first file naming an id winning.
template <typename T>
QList<T> studioEntries(const QList<ConfigMerge::StudioLayer>& studio, QList<T> AppConfig::*list)
{
    QList<T> result;
    for (const ConfigMerge::StudioLayer& layer : studio) {
        for (const T& entry : layer.layer.values.*list) {
            // Entries are taken whole, so fields of two files are never mixed under one id; a
            // repeat within one file is dropped the same way.
            if (std::none_of(result.cbegin(), result.cend(),
                             [&entry](const T& known) { return known.id == entry.id; }))
                result.append(entry);
        }
    }
    return result;
}

// The result points into the list, or is null when no entry has the id. It must not outlive the
// list or a change to it, so never pass a temporary list and keep the pointer.
template <typename T, typename Id> const T* withId(const QList<T>& list, const Id& id)
{
    const auto found =
        std::find_if(list.cbegin(), list.cend(), [&id](const T& entry) { return entry.id == id; });
    return found == list.cend() ? nullptr : &*found;
}

// Studio order comes first, with replacements in place: studio [A, B] and user [B', C] give [A,
// B', C], or just [A, B] when locked.
template <typename T> QList<T> mergedById(const QList<T>& studio, const QList<T>& user, bool locked)
{
    if (locked)
        return studio;
    QList<T> result;
    for (const T& entry : studio) {
        const T* own = withId(user, entry.id);
        result.append(own ? *own : entry);
    }
    for (const T& entry : user) {
        if (!withId(studio, entry.id))
            result.append(entry);
    }
    return result;
}

// The user's entries of a list after an edit: the user's own, and a studio entry only where the
// edit made it differ from the studio's.
template <typename T>
QList<T> ownEntries(const QList<T>& studio, const QList<T>& user, const QList<T>& edited,
                    bool locked)
{
    // With the list locked, the edited one was built from the studio's entries alone; taking it
    // would wipe the entries the user's file still holds for when the lock goes.
    if (locked)
        return user;
    // With studio [A, B], an edited [A, B', C] leaves [B', C]. An entry edited back to equal the
    // studio's drops out and follows the studio again.
    QList<T> result;
    for (const T& entry : edited) {
        const T* fromStudio = withId(studio, entry.id);
        if (!fromStudio || !(*fromStudio == entry))
            result.append(entry);
    }
    return result;
}

// An empty policy in the user's entry means "take the studio's". A locked policy is the studio's
// even when that is empty; the other two policies are not affected by the lock.
KnownDrive mergedDrive(const KnownDrive& studio, const KnownDrive* user, bool policyLocked)
{
    if (!user)
        return studio;
    KnownDrive drive = *user;
    drive.policy = policyLocked ? studio.policy : user->policy ? user->policy : studio.policy;
    drive.avid = user->avid ? user->avid : studio.avid;
    drive.spotlight = user->spotlight ? user->spotlight : studio.spotlight;
    return drive;
}

// One policy of a studio drive as the user's entry keeps it: what the user's file held stays
// the user's; otherwise only a value the edit moved away from the studio's.
template <typename T>
std::optional<T> ownPolicy(const std::optional<T>& edited, const std::optional<T>& studio,
                           const std::optional<T>* held)
{
    // A value the user's file already held stays there even when the edit makes it equal to the
    // studio's, so a later studio change does not alter it.
    if (held && held->has_value())
        return edited;
    return edited == studio ? std::nullopt : edited;
}

} // namespace

namespace ConfigMerge
{

Merged merge(const QList<StudioLayer>& studio, const ConfigLayer& user)
{
    Merged merged;
    merged.origin = locksOf(studio, merged.notes);
    ConfigOrigin& origin = merged.origin;
    AppConfig& config = merged.config;

    for (const ScalarKey& key : scalarKeys()) {
        // A locked key falls through to the studio search even if the user's file sets it. If no
        // studio file sets it either, it keeps the default that config started with.
        if (!origin.isLocked(key.name) && user.keys.contains(key.name)) {
            key.copy(config, user.values);
            continue;
        }
        const auto source = std::find_if(studio.cbegin(), studio.cend(), [&key](const auto& s) {
            return s.layer.keys.contains(key.name);
        });
        if (source != studio.cend()) {
            key.copy(config, source->layer.values);
            // Recorded only when the studio's value is the one in use. userLayer relies on this:
            // with no user keys, the table names each single-value key the studio sets.
            origin.keySources.insert(key.name, source->path);
        }
    }

    // The ids collected below include entries the user has replaced, so they tell where an entry
    // is named, not whose version is live.
    const QList<NetworkShare> shares = studioEntries(studio, &AppConfig::shares);
    const QList<Project> projects = studioEntries(studio, &AppConfig::projects);
    for (const NetworkShare& share : shares)
        origin.studioShares.insert(share.id);
    for (const Project& project : projects)
        origin.studioProjects.insert(project.id);
    config.shares = mergedById(shares, user.values.shares, origin.isLocked(sharesKey));
    config.projects = mergedById(projects, user.values.projects, origin.isLocked(projectsKey));

    // Drives do not go through mergedById, because a drive named on both sides is combined field
    // by field and its lock covers one policy only.
    const QList<KnownDrive> drives = studioEntries(studio, &AppConfig::knownDrives);
    for (const KnownDrive& drive : drives) {
        origin.studioDrives.insert(drive.id);
        config.knownDrives.append(mergedDrive(drive, withId(user.values.knownDrives, drive.id),
                                              origin.isDrivePolicyLocked(drive.id)));
    }
    // Taken by value, so that clearing a locked policy leaves the user's layer as it was.
    for (KnownDrive drive : user.values.knownDrives) {
        if (withId(drives, drive.id))
            continue;
        if (origin.isDrivePolicyLocked(drive.id))
            drive.policy.reset(); // locked at the default policy
        config.knownDrives.append(drive);
    }
    return merged;
}

ConfigLayer userLayer(const QList<StudioLayer>& studio, const ConfigLayer& user,
                      const AppConfig& edited)
{
    // The configuration as it would be without a user file, the measure of what an edit moved away
    // from the studio.
    const Merged base = merge(studio, ConfigLayer());
    const ConfigOrigin& origin = base.origin;
    // Starting from the old layer is what preserves the locked keys skipped below, along with
    // their stored values.
    ConfigLayer next = user;

    for (const ScalarKey& key : scalarKeys()) {
        if (origin.isLocked(key.name))
            continue;
        const bool studioSets = origin.keySources.contains(key.name);
        // Without a studio value the file is written whole, as it always was; the sleep choice
        // and the Volumes folder at their defaults stay out of it, so that files of earlier
        // versions keep their shape.
        const bool leftOutAtDefault = key.name == u"beforeSleep" ||
                                      key.name == u"volumesFolderOn" ||
                                      key.name == u"volumesFolder" || key.name == u"warnLowSpace";
        const bool wholeFile = !studioSets && !(leftOutAtDefault && key.same(edited, AppConfig()));
        // A studio value the user never touched stays out of the file: if the studio sets
        // "menuLayout" and the edit changes only "showFreeSpace", "menuLayout" is not written and
        // keeps following the studio.
        if (user.keys.contains(key.name) || wholeFile || !key.same(edited, base.config)) {
            key.copy(next.values, edited);
            next.keys.insert(key.name);
        }
        // A cleared shortcut is not written, so the file does not hold the key any more.
        if (!key.isSet(next.values))
            next.keys.remove(key.name);
    }

    next.values.shares = ownEntries(studioEntries(studio, &AppConfig::shares), user.values.shares,
                                    edited.shares, origin.isLocked(sharesKey));
    next.values.projects =
        ownEntries(studioEntries(studio, &AppConfig::projects), user.values.projects,
                   edited.projects, origin.isLocked(projectsKey));

    const QList<KnownDrive> drives = studioEntries(studio, &AppConfig::knownDrives);
    QList<KnownDrive> own;
    for (const KnownDrive& entry : edited.knownDrives) {
        const KnownDrive* held = withId(user.values.knownDrives, entry.id);
        const bool locked = origin.isDrivePolicyLocked(entry.id);
        KnownDrive drive = entry;
        // The live value is the lock's, not the user's, so the policy held in the file is put
        // back, or left empty if there was none.
        if (locked)
            drive.policy = held ? held->policy : std::nullopt;
        const KnownDrive* fromStudio = withId(drives, entry.id);
        if (!fromStudio) {
            own.append(drive);
            continue;
        }
        if (!locked)
            drive.policy =
                ownPolicy(entry.policy, fromStudio->policy, held ? &held->policy : nullptr);
        drive.avid = ownPolicy(entry.avid, fromStudio->avid, held ? &held->avid : nullptr);
        drive.spotlight =
            ownPolicy(entry.spotlight, fromStudio->spotlight, held ? &held->spotlight : nullptr);
        // An untouched studio drive needs no entry, as merge supplies it again. A new name, size
        // or sighting time is enough to give it one, and an entry the file already held stays.
        const bool sameSighting = drive.name == fromStudio->name &&
                                  drive.size == fromStudio->size &&
                                  drive.lastSeen == fromStudio->lastSeen;
        if (held || !sameSighting || drive.policy || drive.avid || drive.spotlight)
            own.append(drive);
    }
    next.values.knownDrives = own;
    // The lists count as set even when empty or locked, unlike the single keys above.
    for (const QString& list : {sharesKey, projectsKey, QStringLiteral("knownDrives")})
        next.keys.insert(list);
    return next;
}

} // namespace ConfigMerge
