#include "ui/tray/TrayPicture.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace
{
using Picture = StatusIcon::Picture;

double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the picture's inked pixels that stand out from `panel` by 4.5:1 or more, as the
// picture shows on a panel of that colour.
double standingOut(const QImage& picture, QColor panel)
{
    QImage shown(picture.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, picture);
    int inked = 0;
    int clear = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) < 128)
                continue;
            ++inked;
            if (contrast(shown.pixel(x, y), panel.rgb()) >= 4.5)
                ++clear;
        }
    return inked == 0 ? 0.0 : double(clear) / inked;
}
} // namespace

// The tray's pictures: each state drawn and told apart by shape; where the host draws what it
// is sent, legible on the shells' dark bars and on light panels; the named drawings written where
// the item's IconThemePath says.
class TestTrayPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void legibleOnDarkAndLightPanels_data()
    {
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 32}) {
            QTest::addRow("nothing mounted, %d", size) << Picture::none << size;
            QTest::addRow("mounted, %d", size) << Picture::mounted << size;
            QTest::addRow("busy, %d", size) << Picture::busy << size;
        }
    }
    void legibleOnDarkAndLightPanels()
    {
        QFETCH(Picture, picture);
        QFETCH(int, size);
        const QImage image = TrayPicture::sentImage(picture, size);
        QCOMPARE(image.size(), QSize(size, size));
        // GNOME Shell's black bar, a grey dark panel, a light panel and white.
        for (const QColor panel : {QColor(0, 0, 0), QColor(0x30, 0x30, 0x30),
                                   QColor(0xde, 0xde, 0xde), QColor(0xff, 0xff, 0xff)}) {
            const double share = standingOut(image, panel);
            QVERIFY2(share >= 0.3,
                     qPrintable(QStringLiteral("on %1 only %2 of the picture stands out")
                                    .arg(panel.name())
                                    .arg(share)));
        }
    }

    // Told apart by what the light part of the picture covers (a hole in the drawing shows the
    // rim's dark colour).
    void statesDifferInShape()
    {
        const auto shape = [](Picture picture) {
            QImage image = TrayPicture::sentImage(picture, 22);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y,
                                   qGray(image.pixel(x, y)) >= 128 &&
                                           qAlpha(image.pixel(x, y)) >= 128
                                       ? 0xff000000
                                       : 0);
            return image;
        };
        QVERIFY(shape(Picture::none) != shape(Picture::mounted));
        QVERIFY(shape(Picture::mounted) != shape(Picture::busy));
        QVERIFY(shape(Picture::none) != shape(Picture::busy));
    }

    void namedDrawingsAreWritten()
    {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const QString folder = TrayPicture::themeFolder();
        QCOMPARE(folder, cache.filePath("Berthline/icons"));
        for (const Picture picture : {Picture::none, Picture::mounted, Picture::busy}) {
            const QString name = TrayPicture::iconName(picture);
            QVERIFY(name.endsWith(QLatin1String("-symbolic"))); // drawn in the panel's colours
            for (const QString& place : {folder, folder + "/hicolor/scalable/status"}) {
                QFile drawing(place + '/' + name + ".svg");
                QVERIFY2(drawing.open(QIODevice::ReadOnly), qPrintable(drawing.fileName()));
                QVERIFY(drawing.readAll().contains("ColorScheme-Text"));
            }
        }
    }
};

QTEST_MAIN(TestTrayPicture)
#include "tst_traypicture.moc"
