// The privileged helper's rules for what a caller may ask: every refusal names its rule, and
// what is accepted reaches the mount tool only in the forms built here.
#include "helper/MountRules.h"

#include <QTest>

using MountRules::Protocol;

// Runs MountRules over tables of input, with no mount made. check() turns a URL, a user name and
// an option map into a variant that holds either a MountRequest or the text of a refusal. Accepted
// requests go on to mountSource(), mountOptions() and mountPointName(), whose strings are compared
// whole, while a refusal is matched by a fragment of its message. Each test function reads the
// rows of the _data() function that shares its name and fetches columns by name and type, so a
// column renamed or retyped on one side must change on the other.
class TestMountRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void mountPointName_data();
    void mountPointName();
    void folderNames_data();
    void folderNames();
};

void TestMountRules::accepted_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("mountOptions");

    QTest::newRow("smb share") << "smb://nas/media"
                               << "alice" << QVariantMap{} << "//nas/media"
                               << "username=alice,uid=1000,gid=100,forceuid,forcegid,nosuid,nodev";
    // The scheme matches in any case, the trailing slash is dropped, and escapes are decoded as
    // UTF-8: %20 becomes a space and the two bytes %C3%A9 become one é.
    QTest::newRow("smb folder, escapes decoded")
        << "SMB://nas.studio.lan/Media%20Share/Cut%C3%A9/"
        << "bob" << QVariantMap{} << "//nas.studio.lan/Media Share/Cuté"
        << "username=bob,uid=1000,gid=100,forceuid,forcegid,nosuid,nodev";
    // QVariantMap iterates in key order (actimeo, cache, domain, echo_interval, nobrl, vers), so
    // the expected vers, domain, cache order shows that mountOptions() follows its own list. The
    // port leaves the source and becomes port=4450, an empty user becomes guest, and both an
    // unsigned 30u and a signed 5 count as numbers.
    QTest::newRow("smb guest, port, options in the helper's order")
        << "smb://10.0.0.5:4450/edit"
        << "" << QVariantMap{{"nobrl", true},      {"actimeo", 30u},    {"vers", "3.1.1"},
                             {"echo_interval", 5}, {"cache", "strict"}, {"domain", "STUDIO"}}
        << "//10.0.0.5/edit"
        << "guest,uid=1000,gid=100,forceuid,forcegid,nosuid,nodev,port=4450,vers=3.1.1,"
           "domain=STUDIO,cache=strict,actimeo=30,echo_interval=5,nobrl";
    // Expects the same string as an empty map gives: a flag is written as a bare word, so false
    // can only be expressed by omission.
    QTest::newRow("a false flag is left out")
        << "smb://nas/media"
        << "alice" << QVariantMap{{"nobrl", false}} << "//nas/media"
        << "username=alice,uid=1000,gid=100,forceuid,forcegid,nosuid,nodev";
    // The source keeps the brackets, and the bare address is repeated as ip=, placed between
    // forcegid and nosuid.
    QTest::newRow("smb ipv6") << "smb://[fd00::5]/media"
                              << "alice" << QVariantMap{} << "//[fd00::5]/media"
                              << "username=alice,uid=1000,gid=100,forceuid,forcegid,ip=fd00::5,"
                                 "nosuid,nodev";
    // NFS takes the host:/path form and carries no user, uid or gid entries, even though
    // accepted() passes 1000 and 100 for every row.
    QTest::newRow("nfs export") << "nfs://127.0.0.1/srv/edit"
                                << ""
                                << QVariantMap{{"vers", "4.2"}, {"soft", true}, {"timeo", 100}}
                                << "127.0.0.1:/srv/edit"
                                << "nosuid,nodev,vers=4.2,timeo=100,soft";
    QTest::newRow("nfs root") << "nfs://filer:2049/"
                              << "" << QVariantMap{} << "filer:/"
                              << "nosuid,nodev,port=2049";
}

void TestMountRules::accepted()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QVariantMap, options);
    const auto checked = MountRules::check(url, user, options);
    const auto* request = std::get_if<MountRules::MountRequest>(&checked);
    // get_if yields null for a refusal. QFAIL prints the refusal text and returns, so the
    // dereferences below are reached only with a request.
    if (!request)
        QFAIL(qPrintable(std::get<QString>(checked)));
    QTEST(MountRules::mountSource(*request), "source");
    // 1000 and 100 are the uid and gid that the smb rows expect in their option strings; they are
    // passed in separately from the caller's options.
    QTEST(MountRules::mountOptions(*request, 1000, 100), "mountOptions");
}

void TestMountRules::refused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("message"); // a part of the refusal

    const QVariantMap none;
    QTest::newRow("other scheme") << "file:///etc"
                                  << "a" << none << "only smb:// and nfs://";
    QTest::newRow("afp") << "afp://nas/x"
                         << "a" << none << "only smb:// and nfs://";
    QTest::newRow("no share") << "smb://nas/"
                              << "a" << none << "names no share";
    QTest::newRow("no path at all") << "smb://nas"
                                    << "a" << none << "names no share";
    // Commas separate the entries of a mount option list, so text after one could be read as a
    // further option.
    QTest::newRow("comma in the host") << "smb://nas,ip=1.2.3.4/x"
                                       << "a" << none << "not a host name";
    QTest::newRow("option in the host") << "smb://a=b/x"
                                        << "a" << none << "not a host name";
    QTest::newRow("space in the host") << "smb://na s/x"
                                       << "a" << none << "not a host name";
    QTest::newRow("empty host") << "smb:///x"
                                << "a" << none << "not a host name";
    QTest::newRow("label starts with -") << "smb://-o/x"
                                         << "a" << none << "not a host name";
    // A dotted number is held to the IPv4 range, 300 being above 255, and does not fall back to
    // being accepted as a name.
    QTest::newRow("bad ipv4") << "smb://300.1.1.1/x"
                              << "a" << none << "not a host name";
    // %25 is an escaped percent sign, so the host stands for fe80::1%eth0; an address with a zone
    // is refused although fd00::5 is accepted.
    QTest::newRow("ipv6 zone") << "smb://[fe80::1%25eth0]/x"
                               << "a" << none << "not a host name";
    QTest::newRow("unclosed ipv6") << "smb://[fe80::1/x"
                                   << "a" << none << "closing";
    QTest::newRow("user in the url") << "smb://eve@nas/x"
                                     << "a" << none << "user name";
    QTest::newRow("port 0") << "smb://nas:0/x"
                            << "a" << none << "port";
    // Together with the row above this fixes both ends of the range: 0 and 65536 are out, the
    // latter being one more than 16 bits can hold.
    QTest::newRow("port too big") << "smb://nas:65536/x"
                                  << "a" << none << "port";
    // Many number parsers read "+44" as 44, so the digits themselves have to be checked before
    // conversion.
    QTest::newRow("port not digits") << "smb://nas:+44/x"
                                     << "a" << none << "port";
    // A colon with nothing after it is an error, not the same as giving no port.
    QTest::newRow("empty port") << "smb://nas:/x"
                                << "a" << none << "port";
    QTest::newRow("query") << "smb://nas/x?a=b"
                           << "a" << none << "query";
    QTest::newRow("comma in the share") << "smb://nas/x,uid=0"
                                        << "a" << none << "\",\"";
    // Holds no literal comma, so the character rules must look at the decoded text; checking the
    // raw URL alone would let this one through.
    QTest::newRow("escaped comma") << "smb://nas/x%2Cuid=0"
                                   << "a" << none << "\",\"";
    QTest::newRow("equals sign") << "smb://nas/a=b"
                                 << "a" << none << "\"=\"";
    QTest::newRow("dot dot") << "smb://nas/x/../../etc"
                             << "a" << none << "\"..\"";
    QTest::newRow("escaped dot dot") << "smb://nas/x/%2e%2E"
                                     << "a" << none << "\"..\"";
    // Decoded, this segment reads x/../y. The path has to be split at its real slashes first and
    // each piece decoded afterwards, so that a slash inside a piece is noticed; the expected
    // message is the one for the slash, not for "..".
    QTest::newRow("escaped slash") << "smb://nas/x%2F..%2Fy"
                                   << "a" << none << "\"/\"";
    QTest::newRow("backslash") << "smb://nas/x\\y"
                               << "a" << none << "\"\\\"";
    QTest::newRow("newline") << "smb://nas/x%0Ay"
                             << "a" << none << "control";
    QTest::newRow("tab") << "smb://nas/x\ty"
                         << "a" << none << "control";
    // DEL is 0x7F, above the printable ASCII range, so a test for characters below the space would
    // miss it.
    QTest::newRow("delete") << "smb://nas/x%7F"
                            << "a" << none << "control";
    QTest::newRow("broken escape") << "smb://nas/x%4"
                                   << "a" << none << "%-escape";
    // The escape is well formed, but the byte FF never occurs in UTF-8; it shares its message with
    // the broken escape.
    QTest::newRow("not utf-8") << "smb://nas/x%FF"
                               << "a" << none << "%-escape";
    // The URL is 10 + 1100 = 1110 characters long, and nothing else in it breaks a rule.
    QTest::newRow("too long") << "smb://nas/" + QString(1100, u'x') << "a" << none << "too long";
    QTest::newRow("user with comma") << "smb://nas/x"
                                     << "a,uid=0" << none << "user name";
    QTest::newRow("user with percent") << "smb://nas/x"
                                       << "a%secret" << none << "user name";
    // A domain has an option of its own, as in domain=STUDIO among the accepted rows.
    QTest::newRow("user with slash") << "smb://nas/x"
                                     << "DOM/a" << none << "user name";
    QTest::newRow("user with newline") << "smb://nas/x"
                                       << "a\nb" << none << "user name";
    // A user name given with NFS is refused, not silently dropped, which is why the accepted nfs
    // rows pass an empty one.
    QTest::newRow("nfs with a user") << "nfs://nas/x"
                                     << "a" << none << "NFS";
    QTest::newRow("unknown option")
        << "smb://nas/x"
        << "a" << QVariantMap{{"suid", true}} << "not one the mount helper accepts";
    // The uid in the option string comes from the argument of mountOptions(), never from the
    // caller's map.
    QTest::newRow("kernel option")
        << "smb://nas/x"
        << "a" << QVariantMap{{"uid", 0}} << "not one the mount helper accepts";
    // Option names are checked per protocol: soft is accepted for nfs, and nobrl in the next row
    // for smb.
    QTest::newRow("nfs option on smb")
        << "smb://nas/x"
        << "a" << QVariantMap{{"soft", true}} << "not one the mount helper accepts";
    QTest::newRow("smb option on nfs")
        << "nfs://nas/x"
        << "" << QVariantMap{{"nobrl", true}} << "not one the mount helper accepts";
    QTest::newRow("version not listed") << "smb://nas/x"
                                        << "a" << QVariantMap{{"vers", "1.0"}} << "value";
    // The value must match as a whole; starting with a plausible version is not enough.
    QTest::newRow("version smuggling") << "smb://nas/x"
                                       << "a" << QVariantMap{{"vers", "3.0,uid=0"}} << "value";
    // QVariant would convert the text "1" to a number, so the stored type has to be checked as
    // well as the value.
    QTest::newRow("number as text") << "smb://nas/x"
                                    << "a" << QVariantMap{{"actimeo", "1"}} << "value";
    QTest::newRow("number too big") << "smb://nas/x"
                                    << "a" << QVariantMap{{"actimeo", 3601}} << "value";
    QTest::newRow("negative number") << "smb://nas/x"
                                     << "a" << QVariantMap{{"actimeo", -1}} << "value";
    QTest::newRow("flag as text") << "smb://nas/x"
                                  << "a" << QVariantMap{{"nobrl", "yes"}} << "value";
    QTest::newRow("domain with comma") << "smb://nas/x"
                                       << "a" << QVariantMap{{"domain", "D,uid=0"}} << "value";
}

void TestMountRules::refused()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QVariantMap, options);
    QFETCH(QString, message);
    const auto checked = MountRules::check(url, user, options);
    const QString* why = std::get_if<QString>(&checked);
    // Null means that check() accepted the row; stopping here keeps the next line from
    // dereferencing it.
    QVERIFY2(why, "accepted");
    // Matching the fragment proves that the intended rule refused the row, not another one that
    // happened to fire first.
    QVERIFY2(why->contains(message), qPrintable(*why));
}

void TestMountRules::mountPointName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("share") << "smb://nas/Media"
                           << "Media";
    QTest::newRow("folder in a share") << "smb://nas/media/Job%2042"
                                       << "Job 42";
    // The leading dot becomes an underscore, since a name starting with a dot is hidden on Unix.
    QTest::newRow("hidden folder shown") << "smb://nas/.edit"
                                         << "_edit";
    QTest::newRow("nfs root is the host") << "nfs://filer/"
                                          << "filer";
}

void TestMountRules::mountPointName()
{
    QFETCH(QString, url);
    // An empty user suits both protocols: smb then mounts as guest, and nfs accepts no user name.
    const auto checked = MountRules::check(url, {}, {});
    QVERIFY(std::holds_alternative<MountRules::MountRequest>(checked));
    const QString name = MountRules::mountPointName(std::get<MountRules::MountRequest>(checked));
    QTEST(name, "name");
    // Ties the two functions together: a name derived from a URL must itself pass the folder rule.
    QVERIFY(MountRules::isSafeFolderName(name));
}

void TestMountRules::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("login") << "alice" << true;
    // Dots are fine inside a name; only the special entries "." and ".." below are refused for
    // them.
    QTest::newRow("dotted") << "a.b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("newline") << "a\nb" << false;
}

void TestMountRules::folderNames()
{
    QFETCH(QString, name);
    QTEST(MountRules::isSafeFolderName(name), "safe");
}

// Needs no display, so the guiless main is enough. The moc include below is required because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMountRules)
#include "tst_mountrules.moc"
