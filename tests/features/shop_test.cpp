/*
 * Checks the shop's goods, discounts and purchase dialog, and the prize wheel. A get_zhekou reply
 * fills list_zhekou, from which the row labels and dialog prices are taken; OK in the shared
 * dialog then sends the purchase. A liulian reply sets the score and queues the won cells in
 * globle::zhuanpan_sz, and the zhuanpan component works through that queue as the game is stepped.
 * An empty queue therefore means that all prizes are revealed and a new spin is allowed.
 */
#include "features/shop.h"

#include "core/panels.h"
#include "data/globle.h"
#include "features/dialog.h"
#include "items_fixture.h"
#include "ui/effects/zhuanpan.h"

namespace {

using items_test::ItemsTest;

class Shop : public ItemsTest {
 protected:
  // The queue is global and outlives a test. ANonNumberKeepsTheCellsBeforeIt, for one, ends with
  // cell 4 still queued, which would otherwise reach the next test.
  void TearDown() override { globle::zhuanpan_sz.clear(); }
  std::string discount(size_t row) { return child_text(z().list_Button_shangpin.at(row), 1); }
  std::string message_line() { return newest_line(z().container(2)); }
  eng::Object* wheel() { return z().image(48).object(); }
};

TEST_F(Shop, RowsFollowTheCatalogueAndTheTurntableIsFilled) {
  ASSERT_EQ(z().list_Button_shangpin.size(), globle::shangdian_gouzao_sz.size());
  ASSERT_EQ(z().container(20).child_count(), 8u);
  EXPECT_EQ(child_text(z().list_Button_shangpin[4], 0), "女娲石");
  EXPECT_EQ(eng::child_image(z().list_Button_shangpin[4], 1)->sprite, "nvwashi");
  EXPECT_EQ(child_text(z().list_Button_shangpin[7], 2), "原价100000灵石");
  // For cell c, child image 2c + 1 is the light and 2c + 2 the icon, while text c is its label.
  // Cell 13 thus has its icon at 28 and cell 0 at 2.
  EXPECT_EQ(eng::child_image(wheel(), 28)->sprite, globle::pic_zp[13]);
  EXPECT_EQ(child_text(wheel(), 13), "灵石X50000");
  EXPECT_EQ(eng::child_image(wheel(), 2)->sprite, "tongxincao");
  EXPECT_EQ(child_text(wheel(), 0), "通心草X2000");
}

TEST_F(Shop, DiscountLists) {
  struct Case {
    const char* field;
    std::vector<int32_t> list;         // list_zhekou afterwards
    std::array<const char*, 8> texts;  // text 1 of each row afterwards
    bool fails;
  };
  // The order of the rows matters, because the labels carry over from one to the next. The third
  // case stops after three values, so its last five labels are still the 9折 of the second; the
  // fourth in turn keeps the 3折 of the third. list_zhekou is rebuilt each time and holds only the
  // values read before the failure. A discount of 0 gives an empty label.
  const Case cases[] = {
      {"0]8]0]0]5]0]0]0", {0, 8, 0, 0, 5, 0, 0, 0}, {"", "8折", "", "", "5折", "", "", ""}, false},
      // Extras past the eight goods are ignored.
      {"9]9]9]9]9]9]9]9]7]7",
       {9, 9, 9, 9, 9, 9, 9, 9},
       {"9折", "9折", "9折", "9折", "9折", "9折", "9折", "9折"},
       false},
      // Fewer than eight: the rows before the first missing value are updated, then it fails.
      {"6]0]3", {6, 0, 3}, {"6折", "", "3折", "9折", "9折", "9折", "9折", "9折"}, true},
      // A value that is not a number fails there.
      {"1]x]2]2]2]2]2]2", {1}, {"1折", "", "3折", "9折", "9折", "9折", "9折", "9折"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    exceptions.clear();
    g.handle(std::string("get_zhekou|") + c.field);
    EXPECT_EQ(z().list_zhekou, c.list);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(discount(i), c.texts[i]) << "row " << i;
    EXPECT_EQ(exceptions.size(), c.fails ? 1u : 0u);
  }
}

TEST_F(Shop, PurchaseDialogPricesTheDiscountAndSendsTheRowTapped) {
  g.handle("get_zhekou|0]8]0]0]5]0]0]0");
  struct Case {
    size_t row;
    const char* description;
  };
  // A discount is in tenths of the price and 0 means full price: row 0 stays at 10000, row 1 is
  // shown at 8 tenths and row 4 at 5 tenths.
  for (const Case c :
       {Case{0, "10000灵石购买10%当前等级修为."}, Case{1, "2000灵石购买一张仙主*杖图纸."},
        Case{4, "25000灵石购买女娲石X1000"}}) {
    z().list_Button_shangpin[c.row]->get<eng::Button>()->click();
    EXPECT_EQ(z().int_shangpin, static_cast<int32_t>(c.row));
    EXPECT_EQ(z().xinxi_int, 22);
    EXPECT_EQ(button_alpha(8), 1);
    EXPECT_EQ(z().text(6).text, globle::shangdian_gouzao_sz[c.row].name);
    EXPECT_EQ(z().text(7).text, c.description);
    EXPECT_EQ(z().text(8).text, "");
  }
  // OK buys the good the dialog was opened on, even when the selection moved since.
  z().int_shangpin = 6;
  dialog::xinxi_queren_send(z());
  EXPECT_EQ(last_request(1), "hdsd_goumai|4|tok|42");
  g.handle("hdsd_goumai");
  EXPECT_EQ(message_line(), "购买成功!");
  // The price is multiplied by the discount and divided by 10 with no cap at full price: 10000 ×
  // 20 / 10 = 20000.
  EXPECT_EQ(shop::discounted_price(10000, 20), 20000);
  EXPECT_EQ(shop::discounted_price(100000, 9), 90000);
}

TEST_F(Shop, WithNoDiscountKnownTheDialogShowsAndBuysAtFullPrice) {
  // Before any list, and past the end of a list that stopped short.
  const struct {
    const char* zhekou;  // nullptr: none arrived
    int32_t row;
  } cases[] = {{nullptr, 3}, {"6]0]3", 5}};
  // Counts only the purchases. get_zhekou is played as a reply here, so it adds no request.
  size_t sent = 0;
  for (const auto& c : cases) {
    // This list is too short and its handling fails, but the three values read stay in
    // list_zhekou. Row 5 lies past them and so has no discount.
    if (c.zhekou) g.handle(std::string("get_zhekou|") + c.zhekou);
    shop::shangdian_dianji(z(), c.row);
    const hd_sd& good = globle::shangdian_gouzao_sz[static_cast<size_t>(c.row)];
    EXPECT_EQ(button_alpha(8), 1) << c.row;
    EXPECT_EQ(z().text(6).text, good.name);
    EXPECT_EQ(z().text(7).text, std::to_string(good.sl) + good.miaoshu1);
    dialog::xinxi_queren_send(z());
    EXPECT_EQ(last_request(++sent), "hdsd_goumai|" + std::to_string(c.row) + "|tok|42");
  }
}

TEST_F(Shop, OpeningTheShopAsksForDiscountsAndRefreshGoesThroughTheDialog) {
  z().button2(94).get<eng::Button>()->click();
  EXPECT_EQ(button2_alpha(96), 1);
  z().button2(97).get<eng::Button>()->click();
  EXPECT_EQ(z().text(6).text, "刷新折扣");
  EXPECT_EQ(z().text(7).text, "刷新商店刷屏的折扣,签到会自动刷新");
  EXPECT_EQ(z().text(8).text, "此次刷新需要2000灵石.");
  dialog::xinxi_queren_send(z());
  auto r = wait_requests(2);
  EXPECT_EQ(r[0], "get_zhekou||tok|42");
  EXPECT_EQ(r[1], "shuaxin_zhekou||tok|42");
}

// The wheel's light, driven by the real effect component on image 48.
class Turntable : public Shop {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since wheel() looks up image 48 in the scene that it
    // prepares.
    Shop::SetUp();
    fx = wheel()->add<zhuanpan>();
    fx->zp_ima = &z().image(48);
  }
  // Steps until every queued prize is revealed.
  bool reveal_all() {
    // The effect takes a cell off the queue as it reveals it, so an empty queue marks the end of
    // the last reveal.
    return g.step_until([] { return globle::zhuanpan_sz.empty(); });
  }
  // Gives the one cell whose light is pure red, -1 if none is and -2 if several are. With cells 3
  // and 5 lit, lit goes from -1 to 3 to -2, and a further lit cell leaves it at -2.
  int lit_cell() {
    int lit = -1;
    for (int c = 0; c < 14; ++c)
      if (eng::child_image(wheel(), static_cast<size_t>(2 * c + 1))->color ==
          eng::Color{1, 0, 0, 1})
        lit = lit == -1 ? c : -2;
    return lit;
  }
  zhuanpan* fx = nullptr;
};

TEST_F(Turntable, TheWheelStopsOnTheCellTheServerChose) {
  // Each spin starts from the cell where the last one stopped, and its score differs from the one
  // before, so a stale score text would show.
  for (int cell = 0; cell < 14; ++cell) {
    SCOPED_TRACE(cell);
    g.handle("liulian|" + std::to_string(10 * (cell + 1)) + "|" + std::to_string(cell));
    EXPECT_EQ(z().text(76).text, "积分:" + std::to_string(10 * (cell + 1)));
    EXPECT_EQ(child_text(wheel(), 19), "") << "the last reveal is cleared by a new spin";
    ASSERT_TRUE(reveal_all());
    EXPECT_EQ(fx->cx, cell);
    EXPECT_EQ(lit_cell(), cell);
    EXPECT_EQ(child_text(wheel(), 19), globle::ms_zp[static_cast<size_t>(cell)]);
    g.step(80);  // let the light rest, then spin again from where it stopped
  }
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Turntable, ACellOffTheWheelDropsTheSpin) {
  // A valid spin first gives the score and the reveal known values, which the dropped ones must
  // leave alone. In 2]14 the good cell comes first, yet it must not be queued either: the whole
  // list is checked before any of it is used.
  g.handle("liulian|10|3");
  ASSERT_TRUE(reveal_all());
  for (const char* cells : {"14", "-1", "2]14", "2]-7]3"}) {
    SCOPED_TRACE(cells);
    warnings.clear();
    g.handle(std::string("liulian|20|") + cells);
    EXPECT_TRUE(globle::zhuanpan_sz.empty());
    EXPECT_EQ(z().text(76).text, "积分:10") << "nothing else changes";
    EXPECT_EQ(child_text(wheel(), 19), globle::ms_zp[3]);
    EXPECT_EQ(warnings.size(), 1u);
  }
  EXPECT_TRUE(exceptions.empty());
}

// Unlike a cell out of range, an unreadable one does not undo the spin. The score is already set
// and 4 queued when x fails, and 5 is never reached.
TEST_F(Turntable, ANonNumberKeepsTheCellsBeforeIt) {
  g.handle("liulian|30|4]x]5");
  EXPECT_EQ(z().text(76).text, "积分:30");
  EXPECT_EQ(globle::zhuanpan_sz, (std::deque<int32_t>{4}));
  EXPECT_EQ(exceptions.size(), 1u);
}

// The first click is refused on the client with a notice and sends nothing; the same button works
// again once the queue is empty.
TEST_F(Turntable, NoNewSpinWhileRevealsPend) {
  g.handle("liulian|10|13");
  z().button2(100).get<eng::Button>()->click();
  EXPECT_EQ(message_line(), "转盘转动中,请等待奖励揭晓");
  ASSERT_TRUE(reveal_all());
  z().button2(100).get<eng::Button>()->click();
  auto r = wait_requests(1);
  ASSERT_EQ(r.size(), 1u) << "only the spin after the reveal went out";
  EXPECT_EQ(r[0], "liulian||tok|42");
}

TEST_F(Turntable, SevenRevealsWrapWithinTheirSixTexts) {
  g.handle("liulian|70|0]1]2]3]4]5]6");
  ASSERT_TRUE(reveal_all());
  // The cells' own labels are untouched.
  for (size_t c = 0; c < 14; ++c) EXPECT_EQ(child_text(wheel(), c), globle::ms_zp[c]);
  // The first reveal went to text 19, the next five to 14 to 18, the seventh back onto 19.
  EXPECT_EQ(child_text(wheel(), 14), globle::ms_zp[1]);
  EXPECT_EQ(child_text(wheel(), 18), globle::ms_zp[5]);
  EXPECT_EQ(child_text(wheel(), 19), globle::ms_zp[6]);
  // The argument fits the number of cells still queued, with the text at 19 − (n − 1) % 6. For
  // seven cells the first reveal has n = 7 and goes to 19, the second has n = 6 and goes to 14,
  // the sixth has n = 2 and goes to 18, and the last has n = 1 and returns to 19.
  EXPECT_EQ(zhuanpan::reveal_text(1), 19u);
  EXPECT_EQ(zhuanpan::reveal_text(6), 14u);
  EXPECT_EQ(zhuanpan::reveal_text(7), 19u);
  EXPECT_EQ(zhuanpan::reveal_text(12), 14u);
  EXPECT_TRUE(exceptions.empty());
}

}  // namespace
