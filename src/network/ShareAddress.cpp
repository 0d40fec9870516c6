#include "network/ShareAddress.h"

#include <QStringDecoder>

namespace
{

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Unreserved and reserved characters of RFC 3986; '%' is checked separately.
bool isUriCharacter(QChar c)
{
    return isAsciiAlnum(c) || QStringView(u"-._~:/?#[]@!$&'()*+,;=").contains(c);
}

// QUrl's strict mode still takes non-ASCII text and brackets in a path, which RFC 3986 refuses;
// those addresses must go through the encoding step instead, so the characters are checked here
// before QUrl judges the structure (scheme, port, host).
bool isUriReference(const QString& text)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    qsizetype authorityBegin = -1;
    qsizetype authorityEnd = -1;
    if (schemeEnd >= 0) {
        authorityBegin = schemeEnd + 3;
        authorityEnd = text.size();
        for (qsizetype i = authorityBegin; i < text.size(); ++i) {
            if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#') {
                authorityEnd = i;
                break;
            }
        }
    }
    bool fragment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!isUriCharacter(c))
            return false;
        if ((c == u'[' || c == u']') && (i < authorityBegin || i >= authorityEnd))
            return false;
        if (c == u'#') {
            if (fragment)
                return false;
            fragment = true;
        }
    }
    return QUrl(text, QUrl::StrictMode).isValid();
}

// Everything but letters, digits and - . _ ~ ! $ & ' ( ) * + , = : @ / becomes %XX of its UTF-8
// bytes.
std::optional<QString> percentEncoded(const QString& text)
{
    if (!text.isValidUtf16())
        return std::nullopt;
    static const QByteArray kept = QByteArrayLiteral("-._~!$&'()*+,=:@/");
    QString out;
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80 && (isAsciiAlnum(QChar(b)) || kept.contains(char(b))))
            out += QChar(b);
        else
            out += QStringLiteral("%%1").arg(uint(b), 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

// QUrl's own decoding passes broken escapes and broken UTF-8 through; a path that does not decode
// cleanly must match nothing instead.
QString strictlyDecoded(const QString& encoded)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != u'%') {
            bytes += encoded.mid(i, 1).toUtf8();
            continue;
        }
        if (i + 2 >= encoded.size() || !isHexDigit(encoded[i + 1]) || !isHexDigit(encoded[i + 2]))
            return {};
        bytes += char(encoded.mid(i + 1, 2).toUInt(nullptr, 16));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

namespace ShareAddress
{

std::optional<QUrl> parsed(const QString& address)
{
    QString text = address.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("smb://"));
    if (isUriReference(text))
        return QUrl(text, QUrl::StrictMode);
    const std::optional<QString> encoded = percentEncoded(text);
    if (encoded && isUriReference(*encoded))
        return QUrl(*encoded, QUrl::StrictMode);
    return std::nullopt;
}

QString host(const std::optional<QUrl>& url)
{
    return url ? url->host().toLower() : QString();
}

QString typedHost(const QString& address, const QUrl& url)
{
    const QString host = url.host();
    // Past the scheme and any user name, where the host begins.
    qsizetype from = address.indexOf(QLatin1String("://"));
    from = from < 0 ? 0 : from + 3;
    const qsizetype slash = address.indexOf(u'/', from);
    const qsizetype at = address.lastIndexOf(u'@', slash < 0 ? -1 : slash);
    if (at >= from)
        from = at + 1;
    const qsizetype found = address.indexOf(host, from, Qt::CaseInsensitive);
    return found < 0 || host.isEmpty() ? host : address.mid(found, host.size());
}

QString path(const std::optional<QUrl>& url)
{
    if (!url)
        return {};
    QString decoded = strictlyDecoded(url->path(QUrl::FullyEncoded));
    qsizetype begin = 0;
    qsizetype end = decoded.size();
    while (begin < end && decoded[begin] == u'/')
        ++begin;
    while (end > begin && decoded[end - 1] == u'/')
        --end;
    return decoded.mid(begin, end - begin).toLower();
}

quint16 probePort(const QUrl& url)
{
    if (url.port() > 0)
        return quint16(url.port());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("afp"))
        return 548;
    if (scheme == QLatin1String("nfs"))
        return 2049;
    return 445;
}

} // namespace ShareAddress
