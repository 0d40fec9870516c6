/*
 * Checks a menu row with pill buttons at two levels. First RowGeometry is tested as plain
 * arithmetic, with text widths given as numbers: layout() places title, detail and pills, and
 * click() turns a point into a pill, the row or nothing. Then MenuRowWidget is run with real fonts
 * and mouse events. The two levels meet in the pill rectangles, which the widget records when it
 * paints and uses for its later clicks, so the tests wait for painting before they aim at a pill.
 */
#include "ui/tray/MenuRowWidget.h"
#include "ui/tray/RowGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using Target = RowGeometry::Click::Target;
// Lets the expected click travel through a data table column, and the next line does the same for
// the rectangles.
Q_DECLARE_METATYPE(RowGeometry::Click)
Q_DECLARE_METATYPE(QList<QRectF>)

namespace
{
// A pill index of -1 goes with the targets that are not a pill.
RowGeometry::Click hit(Target target, int pill = -1)
{
    return {target, pill};
}

// The order of the pills matters: Mount is index 0 and Unmount index 1, and the rectangles, the
// hover and onPill all count that way.
MenuItem projectRow(bool rowEnabled, bool mountEnabled, bool unmountEnabled)
{
    MenuItem row;
    row.kind = MenuItem::Kind::projectRow;
    row.title = QStringLiteral("Feature");
    row.detail = QStringLiteral("2 drives");
    row.enabled = rowEnabled;
    row.pills = {{QStringLiteral("Mount"), mountEnabled, MenuItem::Action::turnOn},
                 {QStringLiteral("Unmount"), unmountEnabled, MenuItem::Action::turnOff}};
    return row;
}
} // namespace

class TestMenuRowWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data()
    {
        QTest::addColumn<qreal>("indent");
        QTest::addColumn<qreal>("title");
        QTest::addColumn<qreal>("detail");
        QTest::addColumn<QList<qreal>>("pills");
        QTest::addColumn<qreal>("titleX");
        QTest::addColumn<qreal>("detailX");
        QTest::addColumn<QList<QRectF>>("rects");
        // Row 300 wide, 22 high.
        QTest::newRow("no pills: detail ends 14 from the edge")
            << 0.0 << 50.0 << 40.0 << QList<qreal>{} << 23.0 << 246.0 << QList<QRectF>{};
        // The title starts at 23 and is 250 wide, and a gap of 12 follows: 23 + 250 + 12 = 285.
        // That is beyond the right-aligned 246 (300 - 14 - 40), and the larger value is taken.
        QTest::newRow("long title pushes the detail right")
            << 0.0 << 250.0 << 40.0 << QList<qreal>{} << 23.0 << 285.0 << QList<QRectF>{};
        QTest::newRow("indented") << 18.0 << 50.0 << 40.0 << QList<qreal>{} << 41.0 << 246.0
                                  << QList<QRectF>{};
        // A pill is its text plus 16, so 30 and 42 become 46 and 58. The last one ends at 300 - 14
        // = 286 and starts at 228, the first starts at 228 - 6 - 46 = 176. The detail ends 6
        // before that: 176 - 6 - 40 = 130. Centred in the row, the top is (22 - 17) / 2 = 2.5.
        QTest::newRow("two pills, right to left with a 6 gap, detail against them")
            << 0.0 << 50.0 << 40.0 << QList<qreal>{30, 42} << 23.0 << 130.0
            << QList<QRectF>{{176, 2.5, 46, 17}, {228, 2.5, 58, 17}};
        // The title rule wins here as well: 23 + 160 + 12 = 195 is more than 130. The pills do not
        // move for it.
        QTest::newRow("pills and a long title")
            << 0.0 << 160.0 << 40.0 << QList<qreal>{30, 42} << 23.0 << 195.0
            << QList<QRectF>{{176, 2.5, 46, 17}, {228, 2.5, 58, 17}};
    }
    void layout()
    {
        QFETCH(qreal, indent);
        QFETCH(qreal, title);
        QFETCH(qreal, detail);
        QFETCH(QList<qreal>, pills);
        const RowGeometry::Layout layout =
            RowGeometry::layout(300, 22, indent, title, detail, pills);
        // Not a column of the table, since the mark depends on the indent alone.
        QCOMPARE(layout.markX, indent + 9);
        QTEST(layout.titleX, "titleX");
        QTEST(layout.detailX, "detailX");
        QTEST(layout.pills, "rects");
    }

    void click_data()
    {
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<bool>("mountEnabled");
        QTest::addColumn<bool>("rowEnabled");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<RowGeometry::Click>("expected");
        const QList<QRectF> drawn{{176, 2.5, 46, 17}, {228, 2.5, 58, 17}};
        QTest::newRow("inside a pill")
            << drawn << true << true << QPointF(200, 11) << hit(Target::pill, 0);
        // A pill takes clicks up to 2 beyond its sides, limit included: 176 - 2 = 174.
        QTest::newRow("2 left of the pill")
            << drawn << true << true << QPointF(174, 11) << hit(Target::pill, 0);
        // Above and below the slop is 3: 2.5 - 3 = -0.5 here, and 19.5 + 3 = 22.5 in the next
        // case. Both points lie just outside the 22 high row and still count.
        QTest::newRow("3 above the pill")
            << drawn << true << true << QPointF(200, -0.5) << hit(Target::pill, 0);
        QTest::newRow("3 below the pill")
            << drawn << true << true << QPointF(200, 22.5) << hit(Target::pill, 0);
        QTest::newRow("just past the slop")
            << drawn << true << true << QPointF(173.5, 11) << hit(Target::row);
        // The slop of the two pills does not meet: the first reaches to 222 + 2 = 224, the second
        // begins at 228 - 2 = 226, so 225 belongs to the row.
        QTest::newRow("in the gap between pills")
            << drawn << true << true << QPointF(225, 11) << hit(Target::row);
        QTest::newRow("second pill")
            << drawn << true << true << QPointF(230, 11) << hit(Target::pill, 1);
        // A click on a disabled pill must not fall through to the row, although the row is
        // enabled.
        QTest::newRow("disabled pill swallows")
            << drawn << false << true << QPointF(200, 11) << hit(Target::nothing);
        // The pill's own state decides, not the row's.
        QTest::newRow("disabled row, enabled pill")
            << drawn << true << false << QPointF(200, 11) << hit(Target::pill, 0);
        QTest::newRow("disabled row ignores its click")
            << drawn << true << false << QPointF(40, 11) << hit(Target::nothing);
        QTest::newRow("never drawn: a row click")
            << QList<QRectF>{} << true << true << QPointF(200, 11) << hit(Target::row);
    }
    void click()
    {
        QFETCH(QList<QRectF>, rects);
        QFETCH(bool, mountEnabled);
        QFETCH(bool, rowEnabled);
        QFETCH(QPointF, at);
        // The second pill stays enabled in every case, so the table varies just the first one.
        QTEST(RowGeometry::click(rects, {mountEnabled, true}, rowEnabled, at), "expected");
    }

    // The widget with the desktop's fonts: what it draws is where it takes clicks.
    void drawnRow()
    {
        MenuRowWidget row(320);
        // A disabled row with Mount enabled and Unmount disabled, so that each of the three clicks
        // below meets a different rule.
        row.setRow(projectRow(false, true, false));
        QStringList clicks;
        row.onClick = [&] { clicks << "row"; };
        row.onPill = [&](int pill) { clicks << QStringLiteral("pill %1").arg(pill); };
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The rectangles exist only after painting, which can come a little later than the
        // window's exposure, so this retries.
        QTRY_COMPARE(row.pillRects().size(), 2);
        const QList<QRectF> rects = row.pillRects();
        QCOMPARE(rects[1].right(), 320.0 - 14);
        QCOMPARE(rects[0].right() + 6, rects[1].left());
        QCOMPARE(rects[0].height(), 17.0);
        const QFontMetricsF metrics(MenuRowWidget::buttonFont(row.font()));
        // Measured with the same font the widget uses for its buttons, so the check holds on
        // desktops with other fonts.
        QCOMPARE(rects[1].width(), metrics.horizontalAdvance("Unmount") + 16);

        // Pill 1 is disabled here, and hovering is still reported for it.
        QTest::mouseMove(&row, rects[1].center().toPoint());
        QTRY_COMPARE(row.hoveredPill(), 1);
        QTest::mouseMove(&row, rects[0].center().toPoint());
        QTRY_COMPARE(row.hoveredPill(), 0);
        // Sent by hand, so the test does not depend on where the real pointer can go. Leaving must
        // clear the hover.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QCOMPARE(row.hoveredPill(), -1);

        QTest::mouseClick(&row, Qt::LeftButton, {}, rects[0].center().toPoint());
        QTest::mouseClick(&row, Qt::LeftButton, {}, rects[1].center().toPoint());
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(40, 11));
        // The disabled row runs its enabled pill only.
        QCOMPARE(clicks, QStringList{"pill 0"});

        // New row data changes what a click does at once: the point that was ignored a moment ago
        // now runs the row.
        row.setRow(projectRow(true, true, false));
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(40, 11));
        QCOMPARE(clicks, (QStringList{"pill 0", "row"}));
    }

    void clickBeforeFirstPaint()
    {
        MenuRowWidget row(320);
        row.setRow(projectRow(true, true, true));
        int rowClicks = 0;
        row.onClick = [&] { ++rowClicks; };
        // QFAIL returns from the lambda alone, but the failure is recorded and the test counts as
        // failed.
        row.onPill = [](int) { QFAIL("no pill before the row is drawn"); };
        const auto send = [&](QEvent::Type type) {
            // In a row 320 wide the last pill would end at 306, so x = 300 would hit it once
            // drawn. The row is not shown here, has no rectangles yet, and the click goes to the
            // row.
            QMouseEvent event(type, QPointF(300, 11), QPointF(300, 11), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&row, &event);
            return event.isAccepted();
        };
        // A plain QWidget ignores mouse events, so an accepted flag shows that the row handled the
        // event itself.
        QVERIFY(send(QEvent::MouseButtonPress));
        QVERIFY(send(QEvent::MouseButtonRelease));
        QCOMPARE(rowClicks, 1);
    }

    // The menu opens under the pointer on the tray icon's press: the release of that press,
    // the first event the row sees, is not a click.
    void releaseWithoutPressIsNoClick()
    {
        MenuRowWidget row(320);
        row.setRow(projectRow(true, true, true));
        int clicks = 0;
        row.onClick = [&] { ++clicks; };
        row.onPill = [&](int) { ++clicks; };
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(40, 11));
        // The second stray release needs a drawn pill to aim at, as the pill is a separate path
        // from the row.
        QTRY_COMPARE(row.pillRects().size(), 2);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, row.pillRects()[0].center().toPoint());
        QCOMPARE(clicks, 0);
        // A full click afterwards counts once, so the stray releases have left no state behind.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(40, 11));
        QCOMPARE(clicks, 1);
    }

    void markGlyphs()
    {
        QCOMPARE(markGlyph(MenuItem::Mark::check), QStringLiteral("\u2713"));
        QCOMPARE(markGlyph(MenuItem::Mark::mixed), QStringLiteral("\u2013"));
        QCOMPARE(markGlyph(MenuItem::Mark::none), QString());
    }
};

QTEST_MAIN(TestMenuRowWidget)
#include "tst_menurowwidget.moc"
