// Writes photo-like JPEG pictures for the download benchmarks: smooth gradients, waves and a few
// shapes that differ from picture to picture, with sensor-like noise, so that each one is its
// own picture and compresses as photographs do.
// Use: make_pictures FOLDER COUNT [WIDTH HEIGHT QUALITY]   (writes 1.jpg ... COUNT.jpg)
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_pictures FOLDER COUNT [WIDTH HEIGHT QUALITY]\n");
        return 64;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const int width = argc > 4 ? std::atoi(argv[3]) : 640;
    const int height = argc > 4 ? std::atoi(argv[4]) : 480;
    const int quality = argc > 5 ? std::atoi(argv[5]) : 80;
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    std::uint32_t state = 2463534242u; // xorshift: noise at the cost of a few instructions
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % 25) - 12;
    };
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<double> ua(width), ub(width), uc(width), us(width), va(height), vb(height),
        vc(height), vs(height), vblob(height), ublob(width);
    for (int n = 1; n <= count; ++n) {
        double f[6], p[6];
        for (int i = 0; i < 6; ++i) {
            f[i] = 1.0 + 9.0 * pick(random);
            p[i] = 6.3 * pick(random);
        }
        const double cx = pick(random), cy = pick(random);
        // A few soft shapes of their own colour at places of their own, as objects in a photo.
        struct Shape {
            double x, y, r, red, green, blue;
        };
        Shape shapes[4];
        for (Shape& shape : shapes)
            shape = {pick(random),
                     pick(random),
                     0.05 + 0.2 * pick(random),
                     160 * pick(random) - 80,
                     160 * pick(random) - 80,
                     160 * pick(random) - 80};
        // Every term is a product of a column's and a row's part, worked out once.
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            ua[x] = std::sin(f[0] * u + p[0]);
            uc[x] = std::cos(f[4] * u + p[4]);
            us[x] = std::sin(f[4] * u + p[4]);
            ublob[x] = std::exp(-12.0 * (u - cx) * (u - cx));
        }
        for (int y = 0; y < height; ++y) {
            const double v = double(y) / height;
            va[y] = std::cos(f[1] * v + p[1]);
            vb[y] = std::sin(f[2] * v + p[2]);
            vc[y] = std::cos(f[5] * v);
            vs[y] = std::sin(f[5] * v);
            vblob[y] = std::exp(-12.0 * (v - cy) * (v - cy));
        }
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const double blob = ublob[x] * vblob[y];
                const double r = 128 + 70 * ua[x] * va[y] + 50 * blob;
                const double g = 118 + 70 * vb[y] + 30 * blob;
                // cos(a - b) = cos a cos b + sin a sin b
                const double b = 110 + 70 * (uc[x] * vc[y] + us[x] * vs[y]);
                double sr = 0, sg = 0, sb = 0;
                const double u = double(x) / width, v = double(y) / height;
                for (const Shape& shape : shapes) {
                    const double d2 = (u - shape.x) * (u - shape.x) + (v - shape.y) * (v - shape.y);
                    if (d2 < shape.r * shape.r) {
                        sr += shape.red;
                        sg += shape.green;
                        sb += shape.blue;
                    }
                }
                row[x] = qRgb(std::clamp(int(r + sr) + noise(), 0, 255),
                              std::clamp(int(g + sg) + noise(), 0, 255),
                              std::clamp(int(b + sb) + noise(), 0, 255));
            }
        }
        const QString path = QString::fromStdString(folder + "/" + std::to_string(n) + ".jpg");
        if (!image.save(path, "JPEG", quality)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
