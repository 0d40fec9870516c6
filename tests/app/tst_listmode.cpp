#include "app/ListMode.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<Drive>)

namespace
{
Drive drive(const QString& name, const QString& bsdName, std::optional<QString> disk, qint64 size,
            std::optional<QString> mountPoint, const QString& id)
{
    Drive d;
    d.id = id;
    d.bsdName = bsdName;
    d.physicalDisk = std::move(disk);
    d.name = name;
    d.size = size;
    if (mountPoint)
        d.mountURL = QUrl::fromLocalFile(*mountPoint);
    return d;
}
} // namespace

class TestListMode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requested_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("requested");
        QTest::newRow("alone") << QStringList{"berthline", "--list"} << true;
        QTest::newRow("among others") << QStringList{"berthline", "-x", "--list", "y"} << true;
        QTest::newRow("not there") << QStringList{"berthline"} << false;
        QTest::newRow("exact only") << QStringList{"berthline", "--lists", "--LIST"} << false;
    }

    void requested()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, requested);
        QCOMPARE(ListMode::requested(arguments), requested);
    }

    void render_data()
    {
        QTest::addColumn<QList<Drive>>("drives");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << QList<Drive>() << "No external drives found.\n";
        QTest::newRow("mounted") << QList<Drive>{drive("Media", "sdb1", "sdb", 999'900'000'000,
                                                       "/media/u/Media", "ID-1")}
                                 << "Media\tsdb1\tdisk=sdb\t999.9 GB\t/media/u/Media\tID-1\n";
        QTest::newRow("unmounted, whole disk unknown")
            << QList<Drive>{drive("Proxy", "loop3", std::nullopt, 2'000'000'000'000, std::nullopt,
                                  "ID-2")}
            << "Proxy\tloop3\tdisk=-\t2.0 TB\t(not mounted)\tID-2\n";
        QTest::newRow("two volumes of one disk, in the order given")
            << QList<Drive>{drive("B Cut", "sdc2", "sdc", 1500, "/media/u/B Cut", "ID-4"),
                            drive("A Cut", "sdc1", "sdc", 1500, std::nullopt, "ID-3")}
            << "B Cut\tsdc2\tdisk=sdc\t1.5 kB\t/media/u/B Cut\tID-4\n"
               "A Cut\tsdc1\tdisk=sdc\t1.5 kB\t(not mounted)\tID-3\n";
    }

    void render()
    {
        QFETCH(QList<Drive>, drives);
        QFETCH(QString, expected);
        QCOMPARE(ListMode::render(drives), expected);
    }
};

QTEST_APPLESS_MAIN(TestListMode)
#include "tst_listmode.moc"
