#include "MenuBed.h"
#include "PrivateXServer.h"
#include "ui/tray/MenuRowWidget.h"
#include "ui/tray/StatusMenu.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidgetAction>
#include <QWindow>

namespace
{
// A laptop-sized screen: the tray menu of a busy edit suite is taller than it.
const char* const screenSize = "1024x768x24";

QAction* actionOf(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}
} // namespace

// The status menu on a real X server whose screen is much shorter than the menu.
class TestStatusMenuX11 : public QObject
{
    Q_OBJECT
public:
    explicit TestStatusMenuX11(QString unavailable) : m_unavailable(std::move(unavailable)) {}

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_unavailable.isEmpty())
            QSKIP(qPrintable(m_unavailable));
    }

    // 50 drives and 20 projects, opened where a tray may sit: the menu lies on the screen, its
    // rows are as wide as they need, and the last foot entry is reached by scrolling and works.
    void manyRowsFitTheScreen_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("shot");
        QTest::newRow("top left") << QPoint(4, 4) << QStringLiteral("many-rows-top-left.png");
        QTest::newRow("bottom right")
            << QPoint(1020, 764) << QStringLiteral("many-rows-bottom-right.png");
    }
    void manyRowsFitTheScreen()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, shot);
        MenuBed bed;
        QList<Drive> drives;
        for (int i = 0; i < 50; ++i) {
            const QString disk = QStringLiteral("sd") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26);
            drives.append(bed.local(QStringLiteral("Card %1").arg(i + 1), disk + u'1', i % 3 == 0));
        }
        bed.configure([&](AppConfig& c) {
            for (int i = 0; i < 20; ++i)
                c.projects.append(MenuBed::project(QStringLiteral("Project %1").arg(i + 1),
                                                   {drives[i].id, drives[i + 20].id}));
        });
        int quits = 0;
        const CommandDispatcher commands(bed.actions, bed.projects, bed.workspace, bed.engine.state,
                                         {{}, {}, {}, [&] { ++quits; }});
        StatusMenu menu(bed.engine.state, commands);
        QMenu& m = menu.menu();
        menu.popup({}, at);
        QTRY_VERIFY(m.isVisible() && menu.isOpen());
        QVERIFY(QTest::qWaitForWindowExposed(&m));

        const QRect screen = m.screen()->geometry();
        QCOMPARE(screen.size(), QSize(1024, 768));
        QVERIFY2(screen.contains(m.geometry()), qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                                                               .arg(m.x())
                                                               .arg(m.y())
                                                               .arg(m.width())
                                                               .arg(m.height())));
        // No row is cut at the sides: each is as wide as the widest row needs, within the menu.
        // (Rows above and below are reached by scrolling.)
        int rowsShown = 0;
        for (QAction* action : m.actions()) {
            auto* row = qobject_cast<QWidgetAction*>(action);
            if (!row || !row->defaultWidget()->isVisible())
                continue;
            ++rowsShown;
            const QRect r = row->defaultWidget()->geometry();
            QVERIFY(r.left() >= 0 && r.right() < m.width());
            QVERIFY(r.width() >= row->defaultWidget()->sizeHint().width());
        }
        QVERIFY(rowsShown > 0);
        takeShot(shot);

        // The last entry, scrolled to with the keyboard, then clicked.
        QAction* quit = actionOf(m, QStringLiteral("Quit Berthline"));
        QVERIFY(quit);
        QTest::keyClick(&m, Qt::Key_End);
        QTRY_VERIFY(m.rect().contains(m.actionGeometry(quit)));
        takeShot(QString(shot).replace(".png", "-end.png"));
        QTest::mouseMove(&m, m.actionGeometry(quit).center());
        QTest::mouseClick(&m, Qt::LeftButton, {}, m.actionGeometry(quit).center());
        QTRY_COMPARE(quits, 1);
        QVERIFY(!m.isVisible());
    }

    // Opened in the bottom right corner, then a drive with a long name is plugged in: the open
    // menu grows taller and wider, and stays wholly on the screen.
    void growingMenuStaysOnScreen()
    {
        MenuBed bed;
        bed.local("A", "sda1", true);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        QMenu& m = menu.menu();
        menu.popup({}, QPoint(1020, 764));
        QTRY_VERIFY(m.isVisible() && menu.isOpen());
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        const QRect before = m.geometry();

        bed.local("Second Unit Rushes From The Coast, Day Four", "sdb1", false);
        QTRY_VERIFY(m.height() > before.height() && m.width() > before.width());
        const QRect screen = m.screen()->availableGeometry();
        QVERIFY2(screen.contains(m.geometry()), qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                                                               .arg(m.x())
                                                               .arg(m.y())
                                                               .arg(m.width())
                                                               .arg(m.height())));
        QVERIFY(m.isVisible() && m.windowHandle()->isVisible());
        takeShot("grown-bottom-right.png");
    }

    // A locked encrypted drive's row beside a mounted one, for a person to look at.
    void lockedDriveRow()
    {
        MenuBed bed;
        bed.local("Rushes", "sda1", true);
        FakeDiskService::Disk vault =
            FakeDiskService::volume("sdb1", "Vault", "3f0e8a52-9c1d-4b7e-a0f4-5d2c6b1e7a90", "sdb");
        vault.description->encryption = QStringLiteral("LUKS");
        vault.description->locked = true;
        bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        bed.service.add("sdb1", vault);
        bed.settle();
        QVERIFY(bed.disks.drive("3F0E8A52-9C1D-4B7E-A0F4-5D2C6B1E7A90")->locked);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        QMenu& m = menu.menu();
        menu.popup({}, QPoint(700, 40));
        QTRY_VERIFY(m.isVisible() && menu.isOpen());
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        takeShot("locked-drive.png");
        m.close();
    }

private:
    // The whole screen as the user sees it, kept with the test's output (and copied to
    // $BERTHLINE_SHOTS_DIR when set).
    void takeShot(const QString& name)
    {
        QTest::qWait(100); // let the menu's window be drawn
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        QDir().mkpath(QStringLiteral("menu-shots"));
        const QString file = QDir(QStringLiteral("menu-shots")).absoluteFilePath(name);
        QCOMPARE(QProcess::execute(QStringLiteral("import"), {"-window", "root", file}), 0);
        if (const QString copies = qEnvironmentVariable("BERTHLINE_SHOTS_DIR"); !copies.isEmpty()) {
            QDir().mkpath(copies);
            QFile::remove(copies + u'/' + name);
            QVERIFY(QFile::copy(file, copies + u'/' + name));
        }
    }

    QString m_unavailable;
};

int main(int argc, char** argv)
{
    Xvfb xvfb;
    if (xvfb.start(screenSize)) {
        qputenv("DISPLAY", xvfb.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // Only to report the reason: the test needs the X server.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestStatusMenuX11 test(xvfb.error());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statusmenux11.moc"
