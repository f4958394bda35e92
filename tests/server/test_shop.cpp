// The event shop and the turntable on the server: daily discounts and limits on the game's
// clock, paid refreshes and purchases that change nothing when refused, spins and their odds.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/item_rules.h"
#include "game/rules.h"
#include "game/session.h"
#include "game/shop.h"
#include "one_player_game.h"
#include "server_test_util.h"

namespace xxs {
namespace {

using test::fields_of;

// Sends text requests to a one-player game and checks both the replies and the player's stored
// data. Discounts are read from the wire, and snapshots taken before and after a request show
// whether a refusal left everything alone. Tests that need fixed discounts first ask for the list,
// so that the day's draw is already done, and then overwrite the stored table. The shop day
// changes when next_day() sets the clock to the boundary.
class ShopTest : public test::OnePlayerGame {
 public:
  ShopTest() : OnePlayerGame(11) {}
  // Splits the reply's list field at each ']'. The loop runs one step past the end so that the
  // last number needs no separator: in "0]8" the bracket ends "0" and the end of the text ends
  // "8". The bound on k keeps a longer list from writing past the array, and stoi throws on an
  // empty entry.
  std::array<std::int32_t, kShopGoods> discounts_on_wire() {
    const std::string m = reply(req("get_zhekou|"), "get_zhekou");
    const auto f = fields_of(m);
    std::array<std::int32_t, kShopGoods> z{};
    EXPECT_EQ(f.size(), 2u) << m;
    std::size_t k = 0, start = 0;
    const std::string& list = f.at(1);
    for (std::size_t i = 0; i <= list.size() && k < kShopGoods; ++i)
      if (i == list.size() || list[i] == ']') {
        z[k++] = std::stoi(list.substr(start, i - start));
        start = i + 1;
      }
    EXPECT_EQ(k, kShopGoods) << m;
    return z;
  }
  // Moves the game's clock to the first millisecond of the next shop day.
  void next_day() {
    const std::int32_t d = shop::shop_day(clock.now_ms());
    // A shop day starts eight hours before the UTC day of the same number: for d = 0 the next one
    // starts at 86,400,000 - 28,800,000 = 57,600,000 ms. The product needs 64 bits, since it
    // passes the 32-bit range from day 25 on.
    clock.set((std::int64_t{d} + 1) * 86'400'000 - 8 * 3'600'000);
    // Checks both sides of the boundary, one millisecond apart. A failed ASSERT returns from this
    // helper only; the calling test goes on.
    ASSERT_EQ(shop::shop_day(clock.now_ms()), d + 1);
    ASSERT_EQ(shop::shop_day(clock.now_ms() - 1), d);
  }
  // Everything a refused request must leave alone.
  struct Snapshot {
    std::vector<std::pair<std::int32_t, std::int32_t>> items;
    ShopState shop;
    std::int64_t jy;
    std::int32_t level;
    // Items are compared in the order of the bag, so a mere reordering also counts as a change.
    bool operator==(const Snapshot& o) const {
      return items == o.items && shop.day == o.shop.day && shop.zhekou == o.shop.zhekou &&
             shop.bought == o.shop.bought && shop.zp_points == o.shop.zp_points && jy == o.jy &&
             level == o.level;
    }
  };
  Snapshot snapshot() {
    Snapshot s{{}, data().shop, data().jy, data().level};
    // Packs item and level into one key: wid 3 at level 17 becomes 317. Keys stay distinct while
    // levels are below 100.
    for (const auto& it : data().items) s.items.emplace_back(it.wid * 100 + it.level, it.count);
    return s;
  }
};

TEST_F(ShopTest, DiscountsHoldForTheDayAndTheDayBoundaryRedrawsThemAndResetsLimits) {
  const auto first = discounts_on_wire();
  for (const auto z : first)
    EXPECT_TRUE(z == 0 || (z >= shop::kMinZhekou && z <= shop::kMaxZhekou));
  EXPECT_EQ(discounts_on_wire(), first) << "the same all day";
  give(rules::kStones, 1'000'000);
  ASSERT_EQ(reply(req("hdsd_goumai|7"), "hdsd_goumai"), "hdsd_goumai");
  ASSERT_EQ(reply(req("hdsd_goumai|7"), "hdsd_goumai"), "") << "one a day";
  EXPECT_EQ(data().shop.bought[7], 1);
  // Over a week of day boundaries the draw changes at least once, and every new day opens the
  // limits again.
  bool changed = false;
  for (int day = 0; day < 7; ++day) {
    next_day();
    // The list is requested before the stored purchases are read, so the game has already handled
    // a request in the new day when the zeros are checked.
    const auto z = discounts_on_wire();
    // A single draw may happen to equal the first one, so only one difference in seven days is
    // demanded.
    changed = changed || z != first;
    EXPECT_EQ(data().shop.bought, (std::array<std::int32_t, kShopGoods>{}));
    EXPECT_EQ(reply(req("hdsd_goumai|7"), "hdsd_goumai"), "hdsd_goumai");
  }
  EXPECT_TRUE(changed);
}

TEST_F(ShopTest, APurchasePaysOnceAtTheDiscountAndARefusalChangesNothing) {
  discounts_on_wire();
  // Fixes the draw by good number, in tenths of the full price: good 1 costs 8/10, good 4 costs
  // 5/10, and 0 means no discount.
  data().shop.zhekou = {0, 8, 0, 0, 5, 0, 0, 0};
  struct Case {
    std::int32_t good;
    std::int64_t stones;  // held before
    bool accepted;
    std::int64_t paid;
    std::int32_t wid, level, amount;
  };
  // The stones held sit on the edge of each price: 2500 * 8 / 10 = 2000 is just enough and leaves
  // 0, while 9999 is one short of 10000.
  const Case cases[] = {
      {1, 2000, true, 2000, rules::kStaffPrint, 17, 1},     // 8折 of 2500
      {4, 25000, true, 25000, rules::kNvwaStone, 0, 1000},  // 5折 of 50000
      {5, 9999, false, 0, rules::kGouyu, 0, 0},             // 10000 needed
      {7, 99999, false, 0, 11, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.good);
    give(rules::kStones, static_cast<std::int32_t>(c.stones));
    const std::int64_t had = count(c.wid, c.level);
    const Snapshot before = snapshot();
    const auto out = req("hdsd_goumai|" + std::to_string(c.good));
    if (c.accepted) {
      EXPECT_EQ(reply(out, "hdsd_goumai"), "hdsd_goumai");
      EXPECT_EQ(count(rules::kStones), c.stones - c.paid);
      EXPECT_EQ(count(c.wid, c.level), had + c.amount);
      EXPECT_EQ(data().shop.bought[static_cast<std::size_t>(c.good)], 1);
    } else {
      EXPECT_EQ(reply(out, "hdsd_goumai"), "");
      EXPECT_EQ(reply(out, "xinxi"), "xinxi|灵石不足");
      EXPECT_TRUE(snapshot() == before);
    }
  }
  // Goods outside the shop, a field that is not a number and a limit used up change nothing.
  give(rules::kStones, 1'000'000);
  // With a million stones in hand, good 2 can only be refused for its used-up limit, not for lack
  // of money.
  data().shop.bought[2] = shop::goods()[2].daily_limit;
  for (const char* k : {"8", "-1", "x", "2"}) {
    SCOPED_TRACE(k);
    const Snapshot before = snapshot();
    EXPECT_EQ(reply(req(std::string("hdsd_goumai|") + k), "hdsd_goumai"), "");
    EXPECT_TRUE(snapshot() == before);
  }
}

TEST_F(ShopTest, CultivationGoodGivesATenthOfTheLevelAndStopsAtABottleneck) {
  discounts_on_wire();
  data().shop.zhekou.fill(0);
  give(rules::kStones, 30000);
  data().level = 5;
  data().jy = 0;
  const std::int64_t tenth = rules::need_jy(5) / 10;
  EXPECT_EQ(reply(req("hdsd_goumai|0"), "hdsd_goumai"), "hdsd_goumai");
  EXPECT_EQ(data().jy, tenth);
  EXPECT_EQ(count(rules::kStones), 20000);
  data().level = 10;
  // A full bar at level 10 is the bottleneck. The 20000 stones left would still pay the 10000
  // price, so money is not what stops this purchase.
  data().jy = rules::need_jy(10);
  const Snapshot before = snapshot();
  EXPECT_EQ(reply(req("hdsd_goumai|0"), "hdsd_goumai"), "");
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(ShopTest, RefreshCostsTwoThousandAndKeepsTodaysPurchases) {
  discounts_on_wire();
  give(rules::kStones, 1999);
  Snapshot before = snapshot();
  auto out = req("shuaxin_zhekou|");
  EXPECT_EQ(reply(out, "xinxi"), "xinxi|灵石不足");
  EXPECT_EQ(reply(out, "get_zhekou"), "");
  EXPECT_TRUE(snapshot() == before);
  // This has to replace the 1999 held, not add to it: ten refreshes at 2000 use exactly 20000, and
  // the count must end at 0.
  give(rules::kStones, 20000);
  data().shop.bought[3] = 2;
  for (int i = 0; i < 10; ++i) {
    out = req("shuaxin_zhekou|");
    EXPECT_EQ(reply(out, "get_zhekou"), shop::discounts_message(data()));
  }
  EXPECT_EQ(count(rules::kStones), 0);
  EXPECT_EQ(data().shop.bought[3], 2);
  EXPECT_EQ(reply(out, "xinxi"), "xinxi|刷新成功");
  // The sign-in's refresh is free and keeps the day's purchases too.
  bool changed = false;
  for (int i = 0; i < 10; ++i) {
    // A copy, taken before the refresh overwrites the stored table. The refresh is called directly
    // with 0 stones held, so any charge would show.
    const auto z = data().shop.zhekou;
    shop::refresh_discounts(*game, player());
    changed = changed || data().shop.zhekou != z;
  }
  EXPECT_TRUE(changed);
  EXPECT_EQ(data().shop.bought[3], 2);
  EXPECT_EQ(count(rules::kStones), 0);
}

TEST_F(ShopTest, ASpinPaysOncePaysThePrizeOfItsCellAndCountsPoints) {
  give(rules::kStones, 2000 * 40);
  std::int64_t points = 0;
  for (int spin = 0; spin < 40; ++spin) {
    const Snapshot before = snapshot();
    const std::int64_t stones = count(rules::kStones);
    const std::string m = reply(req("liulian|"), "liulian");
    const auto f = fields_of(m);
    ASSERT_EQ(f.size(), 3u) << m;
    points += shop::kSpinPoints;
    EXPECT_EQ(f[1], std::to_string(points));
    const int cell = std::stoi(f[2]);
    // Must hold before the cell is used as an index into the prizes.
    ASSERT_TRUE(cell >= 0 && cell < 14) << m;
    const shop::Prize& p = shop::prizes()[static_cast<std::size_t>(cell)];
    // When the prize is itself stones, cost and prize land in the same count and have to be
    // checked together.
    if (p.wid == rules::kStones) {
      EXPECT_EQ(count(rules::kStones), stones - shop::kSpinCost + p.amount);
    } else {
      EXPECT_EQ(count(rules::kStones), stones - shop::kSpinCost);
      std::int64_t had = 0;
      // Prizes arrive at level 0, so the key is wid * 100. An item not held before has no entry
      // and had stays 0.
      for (const auto& [k, n] : before.items)
        if (k == p.wid * 100) had = n;
      EXPECT_EQ(count(p.wid), had + p.amount);
    }
  }
  give(rules::kStones, 1999);
  const Snapshot before = snapshot();
  const auto out = req("liulian|");
  EXPECT_EQ(reply(out, "liulian"), "");
  EXPECT_EQ(reply(out, "xinxi"), "xinxi|灵石不足");
  EXPECT_TRUE(snapshot() == before);
}

TEST(ShopRules, PrizeOddsCoverEveryRollOnce) {
  std::int32_t total = 0;
  for (const auto& p : shop::prizes()) total += p.weight;
  EXPECT_EQ(total, shop::kPrizeWeightTotal);
  struct Case {
    std::int32_t roll, cell;
  };
  // Rolls start at 1, and each cell's upper bound belongs to it: 150 is still cell 0 and 151 is
  // already cell 1. The last roll, 1000, has cell 13 to itself.
  for (const Case c : {Case{1, 0}, Case{150, 0}, Case{151, 1}, Case{600, 3}, Case{601, 4},
                       Case{990, 11}, Case{991, 12}, Case{999, 12}, Case{1000, 13}})
    EXPECT_EQ(shop::cell_for_roll(c.roll), c.cell) << c.roll;
  EXPECT_EQ(shop::price(2500, 8), 2000);
  EXPECT_EQ(shop::price(2500, 0), 2500);
  EXPECT_EQ(shop::price(100000, 9), 90000);
}

}  // namespace
}  // namespace xxs
