// What a caller of the privileged mount helper sends: a URL, a user name and options. Whatever
// the rules accept must reach the mount tool without a way to add an option of its own or to
// leave the mount folder: no comma or '=' in the source, only the helper's option keys in the
// option string, and a mount point name that is one plain folder.
#include "FuzzCheck.h"
#include "helper/MountRules.h"

#include <QVariantMap>

namespace
{

bool hasControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Lines: URL, user, then "key=value" options (a value of true/false is a flag, digits a
    // number, anything else text).
    const QStringList lines = Fuzz::text(data, size).split(u'\n');
    const QString url = lines.value(0);
    const QString user = lines.value(1);
    QVariantMap options;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString key = lines[i].section(u'=', 0, 0);
        const QString value = lines[i].section(u'=', 1);
        bool isNumber = false;
        const qlonglong number = value.toLongLong(&isNumber);
        if (value == u"true" || value == u"false")
            options.insert(key, value == u"true");
        else if (isNumber)
            options.insert(key, number);
        else
            options.insert(key, value);
    }
    const auto checked = MountRules::check(url, user, options);
    const auto* request = std::get_if<MountRules::MountRequest>(&checked);
    if (!request) {
        FUZZ_CHECK(!std::get<QString>(checked).isEmpty());
        return 0;
    }
    const QString source = MountRules::mountSource(*request);
    FUZZ_CHECK(!source.contains(u',') && !source.contains(u'=') && !hasControl(source));
    for (const QString& segment : request->segments)
        FUZZ_CHECK(segment != u".." && segment != u"." && !segment.contains(u'/') &&
                   !segment.isEmpty());
    FUZZ_CHECK(MountRules::isSafeFolderName(MountRules::mountPointName(*request)));

    const QStringList allowed = MountRules::acceptedOptions(request->protocol) +
                                QStringList{"username", "uid", "gid",    "forceuid", "forcegid",
                                            "guest",    "ip",  "nosuid", "nodev",    "port"};
    const QString built = MountRules::mountOptions(*request, 1000, 1000);
    FUZZ_CHECK(!hasControl(built));
    FUZZ_CHECK(built.contains(QLatin1String("nosuid")) && built.contains(QLatin1String("nodev")));
    int uids = 0;
    for (const QString& option : built.split(u',')) {
        const QString key = option.section(u'=', 0, 0);
        FUZZ_CHECK(allowed.contains(key));
        FUZZ_CHECK(option.count(u'=') <= 1);
        uids += key == u"uid";
    }
    FUZZ_CHECK(uids == (request->protocol == MountRules::Protocol::smb ? 1 : 0));
    return 0;
}
