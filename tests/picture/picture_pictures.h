// Small real pictures that the tests make themselves: a photo-like scene (smooth gradients
// and soft shapes) and variants of it, saved as JPEG or PNG.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cmath>
#include <string>

namespace lovidar::test {

// The scene at any size, so that a scaled copy is the same picture; `variant` 1 is another
// scene of the same colours.
inline QImage scene(int width, int height, int variant = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Coordinates from 0 to 1, whatever the size.
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            const double a = variant == 0 ? u : 1.0 - v;
            const double b = variant == 0 ? v : u;
            const double wave = std::sin(7.0 * a + 3.0 * b) * std::cos(5.0 * b - 2.0 * a);
            const double blob = std::exp(-30.0 * ((a - 0.3) * (a - 0.3) + (b - 0.6) * (b - 0.6)));
            const int r = static_cast<int>(120 + 80 * wave + 50 * blob);
            const int g = static_cast<int>(100 + 60 * std::sin(4.0 * b) + 40 * blob);
            const int bl = static_cast<int>(90 + 70 * std::cos(6.0 * a) * wave);
            image.setPixel(x, y, qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, bl, 255)));
        }
    }
    return image;
}

// One colour with a border of another, as icons often are.
inline QImage flatIcon(QRgb fill, QRgb border) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(fill);
    for (int i = 0; i < 32; ++i) {
        image.setPixel(i, 0, border);
        image.setPixel(0, i, border);
    }
    return image;
}

inline std::string encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes.toStdString();
}

} // namespace lovidar::test
