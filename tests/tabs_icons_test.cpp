/*
 * Checks the icon resources behind IcoSam and IcoBit, and the application image. Every numbered
 * image in both lists must load at its base size and at double size from its "@2x" file. It must
 * also be partly but not fully painted, as measured by coverage, and must not repeat another
 * image's pixels within the same list and scale. Finally, the accessor functions must return a
 * non-null pixmap for every index.
 */
#include "ui/Icons.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Share of pixels that are at least half opaque.
double coverage(const QImage &image)
{
    // For example, a 16×16 image with 64 pixels at alpha 128 or more gives 64/256 = 0.25.
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) >= 128;
    return double(painted) / (image.width() * image.height());
}

struct ImageSet
{
    const char *pattern;
    int count;
    int size;
};

// Every image is in the resources at its size and at twice its size, has a
// picture on it, and differs from the others of its list.
TEST(Icons, EveryImageIsPresentDrawnAndDistinct)
{
    const ImageSet sets[] = {{":/icons/sam/%1", IcoSamCount, 16},
                             {":/icons/bit/%1", IcoBitCount, 32}};
    for (const ImageSet &set : sets) {
        for (const int scale : {1, 2}) {
            QSet<QByteArray> seen;
            for (int i = 0; i < set.count; ++i) {
                // The 16-pixel list uses two-digit names (index 3 gives ":/icons/sam/03"), while
                // the 32-pixel list uses plain numbers (":/icons/bit/3").
                const QString base =
                    QString::fromLatin1(set.pattern)
                        .arg(set.size == 16 ? QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))
                                            : QString::number(i));
                const QString path =
                    base + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
                const QImage image(path);
                ASSERT_FALSE(image.isNull()) << path.toStdString();
                EXPECT_EQ(image.size(), QSize(set.size * scale, set.size * scale))
                    << path.toStdString();
                EXPECT_GT(coverage(image), 0.12) << path.toStdString();
                EXPECT_LT(coverage(image), 0.98) << path.toStdString();
                // Comparing the raw pixel bytes catches identical pictures even when the files
                // themselves differ.
                const QByteArray bits(reinterpret_cast<const char *>(image.constBits()),
                                      image.sizeInBytes());
                EXPECT_FALSE(seen.contains(bits)) << path.toStdString() << " repeats another image";
                seen.insert(bits);
            }
        }
    }
    const QImage app(QStringLiteral(":/icons/app/velmo2.png"));
    EXPECT_EQ(app.size(), QSize(256, 256));
    // More than half of the application image must be painted.
    EXPECT_GT(coverage(app), 0.5);

    for (int i = 0; i < IcoSamCount; ++i)
        EXPECT_FALSE(IcoSam(i).pixmap(16).isNull()) << i;
    for (int i = 0; i < IcoBitCount; ++i)
        EXPECT_FALSE(IcoBit(i).pixmap(32).isNull()) << i;
}

} // namespace
