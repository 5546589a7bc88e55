// The Windows font names of the program's files and layouts draw with the
// installed family of the same metrics.
#include "platform/fonts.h"

#include <QFontInfo>
#include <gtest/gtest.h>

TEST(Fonts, WindowsFamiliesDrawWithTheirMetricFamily)
{
    const struct { const char *name, *family; } cases[] = {
        {"Arial", "Liberation Sans"},           {"MS Sans Serif", "Liberation Sans"},
        {"Ms Sans Serif", "Liberation Sans"},   {"Arial Cyr", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},          {"Times New Roman", "Liberation Serif"},
        {"times new roman cyr", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
        {"DejaVu Sans", "DejaVu Sans"},          // installed itself: as it is
        {"No Such Family", "No Such Family"},   // unknown: left to the font system
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(kv::MetricFamily(name), QString::fromLatin1(c.family)) << c.name;
    }
    const QFont f = kv::PixelFont(QStringLiteral("MS Sans Serif"), 11, true);
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(f).pixelSize(), 11);
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(kv::PixelFont(QStringLiteral("Arial"), 0).pixelSize(), 1);   // never below one pixel
}
