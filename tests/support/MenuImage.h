#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <algorithm>

// Reading a picture of a menu: where its lines of text are, for a click on one of them.
namespace MenuImage
{

// The colour most of the image has: the menu's background.
inline QRgb background(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.cbegin(), counts.cend()).key();
}

// Whether anything is drawn in the rectangle besides the colour `plain`.
inline bool inked(const QImage& image, const QRect& area, QRgb plain)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != plain)
                return true;
    return false;
}

inline bool inked(const QImage& image, const QRect& area)
{
    return inked(image, area, background(image));
}

// The vertical centres of the lines of text in a menu image, top to bottom: bands of rows with
// ink at least 4 high (separators and the frame are thinner), away from the frame's sides.
inline QList<int> textLines(const QImage& image)
{
    const QRgb plain = background(image);
    QList<int> lines;
    int top = -1;
    for (int y = 0; y <= image.height(); ++y) {
        const bool ink =
            y < image.height() && inked(image, QRect(6, y, image.width() - 12, 1), plain);
        if (ink && top < 0)
            top = y;
        if (!ink && top >= 0) {
            if (y - top >= 4)
                lines.append((top + y - 1) / 2);
            top = -1;
        }
    }
    return lines;
}

} // namespace MenuImage
