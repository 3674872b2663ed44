/*
 * Checks mini_placement in its upper and centred modes against a table of monitor rectangles and
 * scales.
 */
#include <gtest/gtest.h>

#include "lib/windows.h"

namespace {

TEST(MiniPlacement, MonitorsAndPositions) {
  struct Case {
    int x, y, w, h;
    double s;
    // Expected values include the monitor origin. At scale 1.5 the 656-wide bar takes 984, so
    // want_x is (2560 - 984) / 2 = 788; want_upper stays near 18% of h at every scale.
    int want_x, want_upper, want_center;
  } cases[] = {
      {0, 0, 1920, 1080, 1.0, 632, 196, 470},
      {0, 0, 2560, 1440, 1.5, 788, 261, 615},
      {0, 0, 600, 900, 1.0, 0, 163, 380},         // narrower than the bar: left edge
      {1920, 0, 900, 1600, 2.0, 1920, 290, 660},  // 656 x 2 > 900: left edge of a second monitor
      {-1280, 200, 1280, 1024, 1.0, -1280 + 312, 200 + 186, 200 + 442},
  };
  for (const auto& c : cases) {
    auto upper = nysk::mini_placement(c.x, c.y, c.w, c.h, c.s, false);
    auto center = nysk::mini_placement(c.x, c.y, c.w, c.h, c.s, true);
    EXPECT_EQ(upper.first, c.want_x) << c.w << "x" << c.h;
    EXPECT_EQ(upper.second, c.want_upper) << c.w << "x" << c.h;
    // The flag changes only y, so both modes share want_x.
    EXPECT_EQ(center.first, c.want_x) << c.w << "x" << c.h;
    EXPECT_EQ(center.second, c.want_center) << c.w << "x" << c.h;
  }
}

}  // namespace
