// Reading one integer from an XSETTINGS manager's settings property.
#include "platform/x11/xsettings.h"
#include "platform/xsettings_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace olventra::platform {
namespace {

using olventra::testing::SettingsBytes;

constexpr const char* animations = "Gtk/EnableAnimations";

TEST(XSettings, FindsTheIntegerAmongOthersInBothByteOrders)
{
    for (bool big : {false, true}) {
        const auto bytes = SettingsBytes(big)
                               .text("Net/ThemeName", "Adwaita")
                               .colour("Gtk/Colour")
                               .integer("Gtk/CursorBlinkTime", 1200)
                               .integer(animations, 0)
                               .bytes();
        EXPECT_EQ(xsettingsInteger(bytes, animations), 0) << (big ? "big" : "little");
        EXPECT_EQ(xsettingsInteger(bytes, "Gtk/CursorBlinkTime"), 1200);
    }
}

TEST(XSettings, AbsentWrongTypeOrMalformedGivesNothing)
{
    const auto good = SettingsBytes(false).integer(animations, 1).bytes();
    EXPECT_EQ(xsettingsInteger(good, animations), 1);
    EXPECT_EQ(xsettingsInteger(good, "Gtk/Other"), std::nullopt);
    EXPECT_EQ(xsettingsInteger(SettingsBytes(false).text(animations, "1").bytes(), animations), std::nullopt);
    EXPECT_EQ(xsettingsInteger({}, animations), std::nullopt);

    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(xsettingsInteger(truncated, animations), std::nullopt) << "cut at " << cut;
    }
    auto badOrder = good;
    badOrder[0] = 2;
    EXPECT_EQ(xsettingsInteger(badOrder, animations), std::nullopt);
    auto hugeName = good;
    hugeName[14] = 0xff; // name length far past the end
    hugeName[15] = 0xff;
    EXPECT_EQ(xsettingsInteger(hugeName, animations), std::nullopt);
    auto manyCounted = good;
    manyCounted[11] = 0x7f; // more settings announced than present
    EXPECT_EQ(xsettingsInteger(manyCounted, "Gtk/Other"), std::nullopt);
}

} // namespace
} // namespace olventra::platform
