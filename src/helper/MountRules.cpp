#include "helper/MountRules.h"

#include <QStringDecoder>
#include <arpa/inet.h>

namespace MountRules
{
namespace
{

constexpr qsizetype maxUrlLength = 1024;
constexpr qsizetype maxSegmentBytes = 255;
constexpr qsizetype maxNameLength = 64;

QString refusal(const char* text)
{
    return QString::fromUtf8(text);
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f) ||
           c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    for (QChar c : label) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

// A host name of letters, digits, '-' and '_' (NetBIOS names have them) in dot-separated labels,
// or an IPv4 literal; digits and dots alone must be a valid IPv4 address.
bool isHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool digitsAndDots = true;
    for (QChar c : host)
        digitsAndDots = digitsAndDots && (c.isDigit() || c == u'.');
    if (digitsAndDots) {
        in_addr address{};
        return inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1;
    }
    for (QStringView label : QStringView(host).split(u'.'))
        if (!isHostLabel(label))
            return false;
    return true;
}

bool isIpv6Literal(const QString& text)
{
    for (QChar c : text)
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
              c == u'.'))
            return false; // also refuses zone ids ("%eth0")
    in6_addr address{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A path segment with its %XX escapes decoded as UTF-8; none when an escape is broken or the
// bytes are not UTF-8.
std::optional<QString> decoded(QStringView segment)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        if (segment[i] != u'%') {
            bytes += QString(segment[i]).toUtf8();
            continue;
        }
        if (i + 2 >= segment.size())
            return std::nullopt;
        const int high = hexValue(segment[i + 1].unicode());
        const int low = hexValue(segment[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> segmentRefusal(const QString& segment)
{
    if (segment == u"." || segment == u"..")
        return refusal("The share's path may not contain \".\" or \"..\".");
    if (segment.toUtf8().size() > maxSegmentBytes)
        return refusal("A part of the share's path is longer than 255 bytes.");
    for (QChar c : segment) {
        if (isControl(c))
            return refusal("The share's path may not contain control characters.");
        if (c == u',' || c == u'=')
            return refusal("The share's path may not contain \",\" or \"=\".");
        if (c == u'/' || c == u'\\')
            return refusal("A part of the share's path may not contain \"/\" or \"\\\".");
    }
    return std::nullopt;
}

// User and domain names: letters, digits and " ._-@$'", not starting or ending with a space.
bool isAccountName(const QString& name)
{
    if (name.isEmpty() || name.size() > maxNameLength || name.front().isSpace() ||
        name.back().isSpace())
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && !QStringView(u" ._-@$'").contains(c))
            return false;
    return true;
}

std::optional<qint64> integer(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return value.toULongLong() > quint64(1) << 62 ? std::nullopt
                                                      : std::optional<qint64>(value.toLongLong());
    default:
        return std::nullopt;
    }
}

// One option the helper accepts: a number in a range, one of a few words, a name, or a flag.
struct OptionRule {
    const char* key;
    enum Kind { number, word, name, flag } kind;
    qint64 low = 0;
    qint64 high = 0;
    QStringList words = {};
};

const QList<OptionRule>& rules(Protocol protocol)
{
    static const QList<OptionRule> smb = {
        {"vers", OptionRule::word, 0, 0, {"3", "3.0", "3.02", "3.1.1"}},
        {"domain", OptionRule::name},
        {"cache", OptionRule::word, 0, 0, {"strict", "loose", "none"}},
        {"actimeo", OptionRule::number, 0, 3600},
        {"echo_interval", OptionRule::number, 1, 600},
        {"nobrl", OptionRule::flag},
    };
    static const QList<OptionRule> nfs = {
        {"vers", OptionRule::word, 0, 0, {"3", "4", "4.0", "4.1", "4.2"}},
        {"actimeo", OptionRule::number, 0, 3600},
        {"timeo", OptionRule::number, 1, 6000},
        {"soft", OptionRule::flag},
    };
    return protocol == Protocol::smb ? smb : nfs;
}

std::variant<QStringList, QString> checkedOptions(Protocol protocol, const QVariantMap& options)
{
    const QList<OptionRule>& table = rules(protocol);
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const bool known = std::any_of(table.cbegin(), table.cend(), [&](const OptionRule& rule) {
            return it.key() == QLatin1String(rule.key);
        });
        if (!known)
            return QStringLiteral("The option \"%1\" is not one the mount helper accepts (%2).")
                .arg(it.key().left(40), acceptedOptions(protocol).join(u", "));
    }
    QStringList out;
    for (const OptionRule& rule : table) {
        const QString key = QLatin1String(rule.key);
        if (!options.contains(key))
            continue;
        const QVariant value = options.value(key);
        const QString wrong =
            QStringLiteral("The option \"%1\" has a value it does not take.").arg(key);
        switch (rule.kind) {
        case OptionRule::number: {
            const std::optional<qint64> n = integer(value);
            if (!n || *n < rule.low || *n > rule.high)
                return wrong;
            out << QStringLiteral("%1=%2").arg(key).arg(*n);
            break;
        }
        case OptionRule::word:
            if (value.typeId() != QMetaType::QString || !rule.words.contains(value.toString()))
                return wrong;
            out << key + u'=' + value.toString();
            break;
        case OptionRule::name:
            if (value.typeId() != QMetaType::QString || !isAccountName(value.toString()))
                return wrong;
            out << key + u'=' + value.toString();
            break;
        case OptionRule::flag:
            if (value.typeId() != QMetaType::Bool)
                return wrong;
            if (value.toBool())
                out << key;
            break;
        }
    }
    return out;
}

} // namespace

std::variant<MountRequest, QString> check(const QString& url, const QString& user,
                                          const QVariantMap& options)
{
    if (url.size() > maxUrlLength)
        return refusal("The share's address is too long.");
    MountRequest request;
    QString rest;
    if (url.startsWith(u"smb://", Qt::CaseInsensitive)) {
        request.protocol = Protocol::smb;
    } else if (url.startsWith(u"nfs://", Qt::CaseInsensitive)) {
        request.protocol = Protocol::nfs;
    } else {
        return refusal("The mount helper mounts only smb:// and nfs:// addresses.");
    }
    rest = url.mid(6);
    if (rest.contains(u'?') || rest.contains(u'#'))
        return refusal("The share's address may not have a query or a fragment.");

    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    if (authority.contains(u'@'))
        return refusal("The share's address may not carry a user name; it is given on its own.");

    QString hostPart = authority;
    QString portPart;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return refusal("The server's IPv6 address has no closing \"]\".");
        request.host = authority.mid(1, close - 1);
        request.ipv6 = true;
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return refusal("The server is not a host name or an IP address.");
        portPart = after.mid(1);
        if (!isIpv6Literal(request.host))
            return refusal("The server is not a host name or an IP address.");
        if (after.startsWith(u':') && portPart.isEmpty())
            return refusal("The server's port is not a number from 1 to 65535.");
    } else {
        const qsizetype colon = authority.indexOf(u':');
        hostPart = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            portPart = authority.mid(colon + 1);
            if (portPart.isEmpty())
                return refusal("The server's port is not a number from 1 to 65535.");
        }
        if (!isHostName(hostPart))
            return refusal("The server is not a host name or an IP address.");
        request.host = hostPart;
    }
    if (!portPart.isEmpty()) {
        bool ok = false;
        const uint port = portPart.toUInt(&ok);
        const bool digits = std::all_of(portPart.cbegin(), portPart.cend(),
                                        [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!ok || !digits || port < 1 || port > 65535 || portPart.size() > 5)
            return refusal("The server's port is not a number from 1 to 65535.");
        request.port = quint16(port);
    }

    for (QStringView raw : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        const std::optional<QString> segment = decoded(raw);
        if (!segment)
            return refusal("The share's path has a broken %-escape or is not UTF-8.");
        if (const std::optional<QString> why = segmentRefusal(*segment))
            return *why;
        request.segments << *segment;
    }
    if (request.protocol == Protocol::smb && request.segments.isEmpty())
        return refusal("The address names no share on the server.");

    if (request.protocol == Protocol::smb) {
        if (!user.isEmpty() && !isAccountName(user))
            return refusal("The user name may hold only letters, digits and \" ._-@$'\".");
        request.user = user;
    } else if (!user.isEmpty()) {
        return refusal("NFS mounts take no user name.");
    }

    std::variant<QStringList, QString> checked = checkedOptions(request.protocol, options);
    if (const QString* why = std::get_if<QString>(&checked))
        return *why;
    request.options = std::get<QStringList>(checked);
    return request;
}

QString mountSource(const MountRequest& request)
{
    const QString host = request.ipv6 ? u'[' + request.host + u']' : request.host;
    const QString path = request.segments.join(u'/');
    if (request.protocol == Protocol::smb)
        return QStringLiteral("//") + host + u'/' + path;
    return host + QStringLiteral(":/") + path;
}

QString mountOptions(const MountRequest& request, uid_t uid, gid_t gid)
{
    QStringList options;
    if (request.protocol == Protocol::smb) {
        options << (request.user.isEmpty() ? QStringLiteral("guest")
                                           : QStringLiteral("username=") + request.user);
        options << QStringLiteral("uid=%1").arg(uid) << QStringLiteral("gid=%1").arg(gid)
                << QStringLiteral("forceuid") << QStringLiteral("forcegid");
        if (request.ipv6)
            options << QStringLiteral("ip=") + request.host;
    }
    options << QStringLiteral("nosuid") << QStringLiteral("nodev");
    if (request.port)
        options << QStringLiteral("port=%1").arg(*request.port);
    options << request.options;
    return options.join(u',');
}

QString mountPointName(const MountRequest& request)
{
    QString name = request.segments.isEmpty() ? request.host : request.segments.last();
    if (name.startsWith(u'.'))
        name[0] = u'_'; // never a hidden folder
    while (name.toUtf8().size() > 200)
        name.chop(1);
    return name;
}

bool isSafeFolderName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.toUtf8().size() > 255)
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c == u'/' || isControl(c); });
}

QStringList acceptedOptions(Protocol protocol)
{
    QStringList keys;
    for (const OptionRule& rule : rules(protocol))
        keys << QLatin1String(rule.key);
    return keys;
}

} // namespace MountRules
