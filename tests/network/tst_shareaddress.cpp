/*
 * Checks how an address as a user types it becomes a URL, and what is then read from that URL.
 * Every test first runs the typed text through ShareAddress::parsed(), whose optional is empty
 * when no valid URL comes out. host() and path() take that optional as it is, while probePort()
 * and typedHost() need a URL, so their tests verify it first. typedHost() also gets the typed
 * text, because the URL no longer holds the host's capitals.
 */
#include "network/ShareAddress.h"

#include <QTest>

class TestShareAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsed_data();
    void parsed();
    void hostAndPath_data();
    void hostAndPath();
    void probePort_data();
    void probePort();
    void typedHost_data();
    void typedHost();
};

void TestShareAddress::parsed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // null: no URL

    QTest::newRow("blanks around, no scheme") << "  192.168.1.10/Media \t"
                                              << "smb://192.168.1.10/Media";
    // Trimming covers more than ASCII blanks: the no-break space and the line separator at the
    // ends go too.
    QTest::newRow("line breaks and wide blanks")
        << QStringLiteral("\n\u00a0nas/Media\u2028\r\n") << "smb://nas/Media";
    QTest::newRow("afp keeps its scheme") << "afp://host/x"
                                          << "afp://host/x";
    QTest::newRow("nfs keeps its scheme") << "nfs://host/x"
                                          << "nfs://host/x";
    QTest::newRow("unknown scheme kept") << "gopher://host/x"
                                         << "gopher://host/x";
    QTest::newRow(":// behind other text") << "nas/a://b"
                                           << "nas/a://b";
    QTest::newRow("blank in share name") << "smb://nas/Media A"
                                         << "smb://nas/Media%20A";
    // An empty address still gives a URL, one without a host, and not an empty optional.
    QTest::newRow("empty") << ""
                           << "smb://";
    QTest::newRow("only blanks") << "   "
                                 << "smb://";
    QTest::newRow("escapes kept") << "smb://nas/Media%20A"
                                  << "smb://nas/Media%20A";
    QTest::newRow("non-ASCII encoded") << "smb://nas/Médià"
                                       << "smb://nas/M%C3%A9di%C3%A0";
    QTest::newRow("brackets in path encoded") << "smb://nas/a[b]"
                                              << "smb://nas/a%5Bb%5D";
    // A percent sign without two hex digits behind it is taken literally and becomes %25; the row
    // "escapes kept" shows that %20 isn't encoded again to %2520.
    QTest::newRow("lone percent encoded") << "smb://nas/100%"
                                          << "smb://nas/100%25";
    // Both # signs are encoded, so the whole of "a#b#c" stays in the path and no fragment is split
    // off.
    QTest::newRow("second # encoded") << "smb://nas/a#b#c"
                                      << "smb://nas/a%23b%23c";
    QTest::newRow("quote, bar, caret encoded") << "smb://nas/a\"b|c^d"
                                               << "smb://nas/a%22b%7Cc%5Ed";
    QTest::newRow("IPv6 host") << "smb://[fe80::1]/share"
                               << "smb://[fe80::1]/share";
    QTest::newRow("port") << "smb://nas:1445/share"
                          << "smb://nas:1445/share";
    // Ports end at 65535, so 99999 makes the URL invalid.
    QTest::newRow("port out of range") << "smb://nas:99999/x" << QString();
    QTest::newRow("blank in host") << "smb://na me/x" << QString();
    // Half a surrogate pair has no UTF-8 form, so it can't be percent-encoded.
    QTest::newRow("lone surrogate") << QStringLiteral("smb://nas/") + QChar(0xd800) << QString();
}

void TestShareAddress::parsed()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);

    const std::optional<QUrl> url = ShareAddress::parsed(address);
    if (expected.isNull()) {
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        return;
    }
    QVERIFY(url);
    QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
}

void TestShareAddress::hostAndPath_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");

    // Both come out in a form fit for comparing: "NAS.local/Media%20A/" gives the host "nas.local"
    // and the path "media a", without capitals, escapes or outer slashes.
    QTest::newRow("lower-cased, decoded, slashes trimmed") << "smb://NAS.local/Media%20A/"
                                                           << "nas.local"
                                                           << "media a";
    QTest::newRow("several slashes") << "smb://nas//Media/Sub//"
                                     << "nas"
                                     << "media/sub";
    QTest::newRow("user name is not the host") << "smb://Editor@NAS/Share"
                                               << "nas"
                                               << "share";
    QTest::newRow("encoded by the fallback") << "nfs://10.0.0.2/Volumes/Média Files"
                                             << "10.0.0.2"
                                             << "volumes/média files";
    QTest::newRow("IPv6 without brackets") << "smb://[FE80::1]/x"
                                           << "fe80::1"
                                           << "x";
    // A lone byte FF can't be decoded as UTF-8; the path is then empty while the host is still
    // given.
    QTest::newRow("escape that is not UTF-8") << "smb://nas/a%FF"
                                              << "nas"
                                              << "";
    QTest::newRow("no path") << "smb://nas"
                             << "nas"
                             << "";
    QTest::newRow("no host") << "smb://"
                             << ""
                             << "";
    QTest::newRow("no URL") << "smb://nas:99999/x"
                            << ""
                            << "";
}

void TestShareAddress::hostAndPath()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, path);

    // The optional may be empty, as in the row "no URL", and host() and path() must then answer
    // empty strings.
    const std::optional<QUrl> url = ShareAddress::parsed(address);
    QCOMPARE(ShareAddress::host(url), host);
    QCOMPARE(ShareAddress::path(url), path);
}

void TestShareAddress::probePort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("afp") << "afp://nas/x" << 548;
    QTest::newRow("AFP in capitals") << "AFP://nas/x" << 548;
    QTest::newRow("nfs") << "nfs://nas/export" << 2049;
    QTest::newRow("smb") << "smb://nas/x" << 445;
    QTest::newRow("no scheme") << "nas/x" << 445;
    QTest::newRow("other scheme") << "ftp://nas/x" << 445;
    QTest::newRow("address names the port") << "smb://nas:1445/x" << 1445;
    QTest::newRow("afp on its own port") << "afp://nas:10548/x" << 10548;
}

void TestShareAddress::probePort()
{
    QFETCH(QString, address);
    QFETCH(int, port);

    const std::optional<QUrl> url = ShareAddress::parsed(address);
    QVERIFY(url);
    // QCOMPARE wants the same type on both sides, and the column holds int.
    QCOMPARE(int(ShareAddress::probePort(*url)), port);
}

void TestShareAddress::typedHost_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mixed case kept") << "smb://NAS.local/Media"
                                     << "NAS.local";
    QTest::newRow("no scheme") << "Studio-NAS/Media"
                               << "Studio-NAS";
    // The user name equals the start of the host, so a match must not begin before the @.
    QTest::newRow("user name with the host in it") << "smb://nas@NAS.Local/x"
                                                   << "NAS.Local";
    QTest::newRow("port") << "afp://Server:548/x"
                          << "Server";
    QTest::newRow("address") << "nfs://192.168.1.10/export"
                             << "192.168.1.10";
}

void TestShareAddress::typedHost()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const std::optional<QUrl> url = ShareAddress::parsed(address);
    QVERIFY(url);
    QCOMPARE(ShareAddress::typedHost(address, *url), expected);
}

QTEST_APPLESS_MAIN(TestShareAddress)
#include "tst_shareaddress.moc"
