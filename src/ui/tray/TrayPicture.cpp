/*
 * Renders the tray's three pictures from SVG resources and hands them out in two forms: as images,
 * and as files a tray host can look up by name. For images, a drawing is reduced to its coverage
 * and then filled with colour, with a dark rim around a light shape when the picture is sent to a
 * host. For files, the same SVGs are copied unchanged to a cache folder. Both forms depend on
 * iconName, which names the resource as well as the copied file.
 */
#include "ui/tray/TrayPicture.h"

#include "ui/UiLog.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{

QString resourceOf(StatusIcon::Picture picture)
{
    return QStringLiteral(":/icons/") + TrayPicture::iconName(picture) + QStringLiteral(".svg");
}

// The drawing's coverage at `size`, inset by `rim` on each side for the rim to fit.
QImage coverage(StatusIcon::Picture picture, int size, int rim)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int inner = size - 2 * rim;
    const QPixmap drawn = QIcon(resourceOf(picture)).pixmap(inner, inner);
    QPainter painter(&image);
    painter.drawPixmap(rim, rim, drawn);
    return image;
}

// `shape` in one colour, keeping its coverage.
QImage tinted(const QImage& shape, const QColor& colour)
{
    // Painting detaches this copy, so the caller's shape stays intact and sentImage can tint it
    // twice.
    QImage image = shape;
    QPainter painter(&image);
    // SourceIn keeps the alpha already in the image and takes only the colour from the fill; the
    // default mode would paint a solid square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

} // namespace

namespace TrayPicture
{

QString iconName(StatusIcon::Picture picture)
{
    switch (picture) {
    case StatusIcon::Picture::busy:
        return QStringLiteral("io.github.berthline.Berthline-busy-symbolic");
    case StatusIcon::Picture::mounted:
        return QStringLiteral("io.github.berthline.Berthline-mounted-symbolic");
    case StatusIcon::Picture::none:
        break;
    }
    return QStringLiteral("io.github.berthline.Berthline-none-symbolic");
}

QImage sentImage(StatusIcon::Picture picture, int size)
{
    // The rim grows with the picture: one pixel at tray sizes, two from 32 up.
    const int rim = size >= 32 ? 2 : 1;
    const QImage shape = coverage(picture, size, rim);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QImage dark = tinted(shape, QColor(0x1c, 0x1f, 0x22, 0xe6));
    // Stamps the dark shape at each offset within the rim. With rim 1 the limit is 2, so all 9
    // offsets count; with rim 2 it is 5, which drops the four corners (4 + 4 = 8) and rounds the
    // outline.
    for (int dx = -rim; dx <= rim; ++dx)
        for (int dy = -rim; dy <= rim; ++dy)
            if (dx * dx + dy * dy <= rim * rim + 1)
                painter.drawImage(dx, dy, dark);
    // Drawn last, so that the light shape covers the dark stamps and only the rim shows.
    painter.drawImage(0, 0, tinted(shape, QColor(0xf4, 0xf4, 0xf4)));
    return image;
}

QImage symbolicImage(StatusIcon::Picture picture, int size, const QColor& colour)
{
    return tinted(coverage(picture, size, 0), colour);
}

QIcon sentIcon(StatusIcon::Picture picture)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(sentImage(picture, size)));
    return icon;
}

QString themeFolder()
{
    // Runs once per process; a failure is remembered too, as an empty path.
    static const QString folder = [] {
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            return QString();
        const QString root = cache + QStringLiteral("/Berthline/icons");
        // GTK's hosts find a name at the folder's top, KDE's in a theme's folder under it.
        const QString themed = root + QStringLiteral("/hicolor/scalable/status");
        if (!QDir().mkpath(themed))
            return QString();
        for (const auto picture :
             {StatusIcon::Picture::none, StatusIcon::Picture::mounted, StatusIcon::Picture::busy}) {
            QFile drawing(resourceOf(picture));
            if (!drawing.open(QIODevice::ReadOnly))
                return QString();
            const QByteArray svg = drawing.readAll();
            for (const QString& place : {root, themed}) {
                // QSaveFile replaces the target only on commit, so a host never reads a
                // half-written icon.
                QSaveFile file(place + u'/' + iconName(picture) + QStringLiteral(".svg"));
                if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() ||
                    !file.commit()) {
                    qCInfo(lcUi).noquote()
                        << "The tray's icons could not be written to" << place
                        << "(hosts draw the pictures instead):" << file.errorString();
                    return QString();
                }
            }
        }
        return root;
    }();
    return folder;
}

} // namespace TrayPicture
