/*
 * Checks the icon picture, tool tip and status text that StatusIcon::look derives from a drive
 * list and a map of running operations. The data function streams rows whose values must follow
 * the order and types of its columns, and the test function fetches them by name, so both have to
 * change together. No device is touched, since the drives are plain values built here.
 */
#include "menu/StatusIcon.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<Drive>)
Q_DECLARE_METATYPE(StatusIcon::Picture)
using Labels = QMap<QString, QString>; // drive id -> progress label

namespace
{
Drive drive(const QString& id, bool mounted)
{
    Drive d;
    d.id = id;
    d.name = id;
    if (mounted)
        d.mountURL = QUrl::fromLocalFile("/media/u/" + id);
    return d;
}
} // namespace

class TestStatusIcon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void look_data()
    {
        using P = StatusIcon::Picture;
        QTest::addColumn<QList<Drive>>("drives");
        QTest::addColumn<Labels>("inFlight");
        QTest::addColumn<P>("picture");
        QTest::addColumn<QString>("toolTip");

        QTest::newRow("no drives") << QList<Drive>() << Labels() << P::none
                                   << "Berthline \u2014 No external drives connected";
        QTest::newRow("one of two mounted")
            << QList<Drive>{drive("A", true), drive("B", false)} << Labels() << P::mounted
            << "Berthline \u2014 1 of 2 drives mounted";
        QTest::newRow("one, unmounted: still \"drives\"")
            << QList<Drive>{drive("A", false)} << Labels() << P::none
            << "Berthline \u2014 0 of 1 drives mounted";
        // Busy wins over A being mounted. B and C count although they are not in the drive list,
        // and the repeated label appears once.
        QTest::newRow("busy: distinct labels in plain order")
            << QList<Drive>{drive("A", true)}
            << Labels{{"A", "unmounting\u2026"}, {"B", "mounting\u2026"}, {"C", "unmounting\u2026"}}
            << P::busy << "Berthline \u2014 mounting\u2026, unmounting\u2026";
    }

    void look()
    {
        QFETCH(QList<Drive>, drives);
        // The Labels alias matters here: the comma in QMap<QString, QString> would split the
        // macro's arguments.
        QFETCH(Labels, inFlight);
        QFETCH(StatusIcon::Picture, picture);
        QFETCH(QString, toolTip);
        const StatusIcon::Look look = StatusIcon::look(drives, inFlight);
        QCOMPARE(look.picture, picture);
        QCOMPARE(look.toolTip, toolTip);
        // Where the host shows the name above it, the status alone, not the name twice.
        QCOMPARE(QStringLiteral("Berthline \u2014 ") + look.status, toolTip);
        QVERIFY(!look.status.contains(QLatin1String("Berthline")));
    }
};

QTEST_APPLESS_MAIN(TestStatusIcon)
#include "tst_statusicon.moc"
