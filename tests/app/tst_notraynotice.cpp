#include "app/NoTrayNotice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The notice of a login start on a desktop without a tray: said once per state folder, at every
// later login no more; said again only where that it was said cannot be kept.
class TestNoTrayNotice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saidOnce()
    {
        QTemporaryDir home;
        const QString state = home.filePath("state/Berthline"); // made on the way
        QVERIFY(NoTrayNotice(state).takeFirst());
        QVERIFY(!NoTrayNotice(state).takeFirst());
        NoTrayNotice later(state);
        QVERIFY(!later.takeFirst());
        QVERIFY(!later.takeFirst());
        QVERIFY(NoTrayNotice(home.filePath("another")).takeFirst());
    }

    void saidAgainWhereItCannotBeKept()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString state = home.filePath("file/Berthline"); // under a file: never a folder
        QVERIFY(NoTrayNotice(state).takeFirst());
        QVERIFY(NoTrayNotice(state).takeFirst());
    }
};

QTEST_APPLESS_MAIN(TestNoTrayNotice)
#include "tst_notraynotice.moc"
