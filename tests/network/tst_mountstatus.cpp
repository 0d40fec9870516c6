/*
 * Checks by table which text an error becomes, and which URL a kernel mount's device string
 * becomes. Errors come in as a plain errno or as a GError, and both overloads of describe() are
 * held to the same four fixed sentences, with other errors shown as text followed by a number.
 * sourceURL() answers an optional, so rows that aren't network mounts expect a null string. Each
 * _data slot fills the table that Qt Test runs the slot of the same name over, once per row.
 */
#include "network/KernelMounts.h"
#include "network/MountStatus.h"

#include <QTest>
#include <cerrno>
#include <gio/gio.h>

// The texts a user reads when a mount fails, and how mounts the kernel made are traced back to
// their server. Expected texts are the C locale's (the tests run with LC_ALL=C).
class TestMountStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describeStatus_data();
    void describeStatus();
    void describeGioError_data();
    void describeGioError();
    void kernelSource_data();
    void kernelSource();
};

void TestMountStatus::describeStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    // The first four have a sentence of their own; the last two fall back to the system's text
    // with the number in parentheses. The expected numbers, such as 111 for ECONNREFUSED, are
    // Linux's.
    QTest::newRow("ENOENT") << ENOENT << "Share not found on the server.";
    QTest::newRow("EACCES") << EACCES << "Authentication failed.";
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << "The server didn't respond.";
    QTest::newRow("ECANCELED") << ECANCELED << "Cancelled.";
    QTest::newRow("64, not in the table") << 64 << "Machine is not on the network (64)";
    QTest::newRow("ECONNREFUSED") << ECONNREFUSED << "Connection refused (111)";
}

void TestMountStatus::describeStatus()
{
    QFETCH(int, status);
    QFETCH(QString, text);

    QCOMPARE(MountStatus::describe(status), text);
}

void TestMountStatus::describeGioError_data()
{
    QTest::addColumn<quint32>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    const quint32 io = G_IO_ERROR;
    const quint32 other = g_quark_from_static_string("berthline-test-error");

    QTest::newRow("not found") << io << int(G_IO_ERROR_NOT_FOUND) << "No such share"
                               << "Share not found on the server.";
    QTest::newRow("permission denied") << io << int(G_IO_ERROR_PERMISSION_DENIED) << "Nope"
                                       << "Authentication failed.";
    QTest::newRow("timed out") << io << int(G_IO_ERROR_TIMED_OUT) << "Slow"
                               << "The server didn't respond.";
    QTest::newRow("cancelled") << io << int(G_IO_ERROR_CANCELLED) << "Operation was cancelled"
                               << "Cancelled.";
    QTest::newRow("password dialog cancelled")
        << io << int(G_IO_ERROR_FAILED_HANDLED) << "Password dialog cancelled"
        << "Cancelled.";
    // G_IO_ERROR_FAILED says nothing about the cause, so the errno text that ends the message
    // decides: "No such file or directory" is ENOENT's and gives ENOENT's sentence.
    QTest::newRow("GVfs: missing share")
        << io << int(G_IO_ERROR_FAILED)
        << "Failed to mount Windows share: No such file or directory"
        << "Share not found on the server.";
    QTest::newRow("GVfs: login refused")
        << io << int(G_IO_ERROR_FAILED) << "Failed to mount Windows share: Permission denied"
        << "Authentication failed.";
    QTest::newRow("GVfs: no answer")
        << io << int(G_IO_ERROR_FAILED) << "Failed to mount Windows share: Connection timed out"
        << "The server didn't respond.";
    // ECONNREFUSED has no sentence of its own, so its errno text is shown with the errno's number,
    // 111; GVfs's prefix and the GIO code 0 are dropped.
    QTest::newRow("GVfs: refused port")
        << io << int(G_IO_ERROR_FAILED) << "Failed to mount Windows share: Connection refused"
        << "Connection refused (111)";
    // The errno text counts only as the end of the message; here more words follow, so the message
    // stays whole, with GIO code 0.
    QTest::newRow("errno text not at the end")
        << io << int(G_IO_ERROR_FAILED) << "No such file or directory, or so"
        << "No such file or directory, or so (0)";
    QTest::newRow("generic failure") << io << int(G_IO_ERROR_FAILED) << "Something odd"
                                     << "Something odd (0)";
    // Under this code the text isn't traced back to an errno: 15 is the GIO code, whereas the
    // errno with this text would have given 95.
    QTest::newRow("errno text under another code")
        << io << int(G_IO_ERROR_NOT_SUPPORTED) << "Operation not supported"
        << "Operation not supported (15)";
    QTest::newRow("other domain") << other << 7 << "Odd thing"
                                  << "Odd thing (7)";
}

void TestMountStatus::describeGioError()
{
    QFETCH(quint32, domain);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);

    // g_error_new_literal copies the message, so the temporary byte array may go at the end of
    // this line, and a % in the text isn't taken as a format.
    GError* error = g_error_new_literal(domain, code, message.toUtf8().constData());
    QCOMPARE(MountStatus::describe(error), text);
    g_error_free(error);
}

void TestMountStatus::kernelSource_data()
{
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("url"); // null: not a network mount

    // The host is lower-cased, but the share keeps its case.
    QTest::newRow("cifs") << "cifs"
                          << "//NAS/Media"
                          << "smb://nas/Media";
    QTest::newRow("smb3, blank and sub-folder") << "smb3"
                                                << "//nas/Media A/Sub"
                                                << "smb://nas/Media%20A/Sub";
    QTest::newRow("cifs with backslashes") << "cifs"
                                           << "\\\\nas\\share"
                                           << "smb://nas/share";
    QTest::newRow("cifs, server only") << "cifs"
                                       << "//nas"
                                       << "smb://nas/";
    QTest::newRow("nfs") << "nfs"
                         << "nas:/export/media"
                         << "nfs://nas/export/media";
    // The brackets keep the address's own colons apart from the one that ends the host.
    QTest::newRow("nfs4, IPv6") << "nfs4"
                                << "[fe80::1]:/x"
                                << "nfs://[fe80::1]/x";
    QTest::newRow("nfs4, root export") << "nfs4"
                                       << "nas:/"
                                       << "nfs://nas/";
    // QString() is null, unlike an empty literal, and kernelSource() takes it to mean that no URL
    // is expected.
    QTest::newRow("local file system") << "ext4"
                                       << "/dev/sda1" << QString();
    QTest::newRow("cifs without server") << "cifs"
                                         << "nas/share" << QString();
    QTest::newRow("nfs without path") << "nfs"
                                      << "nas" << QString();
    QTest::newRow("nfs without host") << "nfs"
                                      << ":/x" << QString();
}

void TestMountStatus::kernelSource()
{
    QFETCH(QString, fsType);
    QFETCH(QString, device);
    QFETCH(QString, url);

    const std::optional<QUrl> source = KernelMounts::sourceURL(fsType, device);
    // These rows must return early: the checks below dereference the optional, which is empty
    // here.
    if (url.isNull()) {
        QVERIFY2(!source, qPrintable(source ? source->toString() : QString()));
        return;
    }
    QVERIFY(source);
    QCOMPARE(source->toString(QUrl::FullyEncoded), url);
}

QTEST_APPLESS_MAIN(TestMountStatus)
#include "tst_mountstatus.moc"
