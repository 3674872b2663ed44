/*
 * Checks the care-count badge pixel by pixel on a 32 by 32 RGBA image, and the tray menu and
 * tooltip as plain data. The badge tests draw over a uniform image, so a changed pixel can only
 * come from the badge. The expected pixels fix the disc's place, its soft rim and the glyph
 * columns, so a change to the drawing geometry means working these numbers out again.
 */
#include <gtest/gtest.h>

#include "lib/tray.h"

namespace {

using nysk::draw_care_badge;

struct Px {
  int r, g, b, a;
  bool operator==(const Px&) const = default;
};

Px at(const std::vector<uint8_t>& img, int x, int y) {
  // Rows of 32 pixels, 4 bytes each: (20, 26) starts at byte (26 * 32 + 20) * 4 = 3408.
  const uint8_t* p = &img[(y * 32 + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> filled(Px c) {
  std::vector<uint8_t> img(32 * 32 * 4);
  for (size_t i = 0; i < img.size(); i += 4) {
    img[i] = uint8_t(c.r), img[i + 1] = uint8_t(c.g), img[i + 2] = uint8_t(c.b), img[i + 3] = uint8_t(c.a);
  }
  return img;
}

const Px kRed{214, 73, 74, 255}, kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0}, kBlue{78, 111, 227, 255};

TEST(TrayBadge, CountZeroLeavesTheImage) {
  auto img = filled(kBlue);
  auto before = img;
  draw_care_badge(img, 32, 32, 0);
  EXPECT_EQ(img, before);
}

TEST(TrayBadge, DiscRimAndSingleDigit) {
  auto img = filled(kClear);
  // A glyph is 3 columns by 5 rows. Over transparent black the rim's colour comes out scaled by
  // its coverage, so red 214 becomes 214 * 127 / 255 = 106.
  draw_care_badge(img, 32, 32, 3);
  // Disc centre (24.44, 24.44), radius 6.56: the inside is solid red, corners untouched.
  EXPECT_EQ(at(img, 20, 26), kRed);
  EXPECT_EQ(at(img, 0, 0), kClear);
  // Pixels are measured at their centres: (29.5, 29.5) lies 7.16 from the disc centre, past the
  // radius plus the half pixel over which the rim fades.
  EXPECT_EQ(at(img, 29, 29), kClear);  // just outside the disc
  // Rim pixel at distance 6.06: coverage floor(0.4997 * 255) = 127, blended over transparent black.
  EXPECT_EQ(at(img, 30, 24), (Px{214 * 127 / 255, 73 * 127 / 255, 74 * 127 / 255, 127}));
  // "3" starts at column 23, row 22: ###, ..#, ###, ..#, ###.
  for (int x = 23; x <= 25; ++x) EXPECT_EQ(at(img, x, 22), kWhite) << x;
  EXPECT_EQ(at(img, 23, 23), kRed);
  EXPECT_EQ(at(img, 24, 23), kRed);
  EXPECT_EQ(at(img, 25, 23), kWhite);
  for (int x = 23; x <= 25; ++x) EXPECT_EQ(at(img, x, 26), kWhite) << x;
  EXPECT_EQ(at(img, 22, 24), kRed);  // the blank column before the glyph
}

TEST(TrayBadge, TenOrMoreReadsNinePlus) {
  auto img = filled(kBlue);
  // Two glyphs and a blank column take 3 + 1 + 3 = 7 columns, 21 to 27, centred on column 24 like
  // the single digit at 23 to 25.
  draw_care_badge(img, 32, 32, 12);
  // "9" at columns 21-23, "+" at 25-27.
  EXPECT_EQ(at(img, 21, 22), kWhite);
  EXPECT_EQ(at(img, 22, 23), kRed);  // 9's hollow
  EXPECT_EQ(at(img, 24, 24), kRed);  // gap between glyphs
  EXPECT_EQ(at(img, 26, 22), kRed);  // + has a blank first row
  for (int x = 25; x <= 27; ++x) EXPECT_EQ(at(img, x, 24), kWhite) << x;
  EXPECT_EQ(at(img, 26, 23), kWhite);
  EXPECT_EQ(at(img, 25, 23), kRed);
  // Over an opaque image the rim keeps full alpha and mixes the colours.
  Px rim = at(img, 30, 24);
  // The weights are 127 and 255 - 127 = 128, with integer division: red is (27178 + 9984) / 255 =
  // 145.
  EXPECT_EQ(rim, (Px{(127 * 214 + 78 * 128) / 255, (127 * 73 + 111 * 128) / 255, (127 * 74 + 227 * 128) / 255, 255}));
}

TEST(TrayMenu, TodayListAndFixedItems) {
  auto menu = nysk::tray_menu_model({"09:00 站会", "10:30 评审", "14:00 面试", "16:00 一对一", "18:00 健身"});
  // Five entries go in but only the first three are listed: 1 header + 3 entries + 1 separator + 5
  // fixed items = 10. ASSERT stops the test here, so the indexing below stays in range.
  ASSERT_EQ(menu.size(), 10u);
  EXPECT_EQ(menu[0].id, "today_header");
  EXPECT_EQ(menu[0].label, "今日日程");
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_EQ(menu[1].label, "  09:00 站会");
  // Ids count from 0 after the header, so the third entry, at index 3, is today_2.
  EXPECT_EQ(menu[3].id, "today_2");
  EXPECT_EQ(menu[3].label, "  14:00 面试");
  EXPECT_FALSE(menu[3].enabled);
  EXPECT_TRUE(menu[4].separator);
  std::vector<std::pair<std::string, std::string>> tail;
  for (size_t i = 5; i < menu.size(); ++i) {
    EXPECT_TRUE(menu[i].enabled);
    tail.emplace_back(menu[i].id, menu[i].label);
  }
  EXPECT_EQ(tail, (std::vector<std::pair<std::string, std::string>>{
                      {"mini", "迷你条"}, {"open", "打开栖禾"}, {"pause", "暂停提醒 1 小时"}, {"settings", "设置"}, {"quit", "退出"}}));

  auto empty = nysk::tray_menu_model({});
  // With no entries one disabled line takes the header's place: 1 + 1 separator + 5 fixed items =
  // 7.
  ASSERT_EQ(empty.size(), 7u);
  EXPECT_EQ(empty[0].id, "today_empty");
  EXPECT_EQ(empty[0].label, "今天暂无日程");
  EXPECT_FALSE(empty[0].enabled);
  EXPECT_TRUE(empty[1].separator);
}

TEST(TrayMenu, Tooltip) {
  EXPECT_EQ(nysk::tray_tooltip(std::nullopt), "栖禾 — 在的");
  // An empty text must read the same as no text, not leave a bare dash.
  EXPECT_EQ(nysk::tray_tooltip(std::string()), "栖禾 — 在的");
  EXPECT_EQ(nysk::tray_tooltip(std::string("喝水,顺便起来走两步")), "栖禾 — 喝水,顺便起来走两步");
}

}  // namespace
