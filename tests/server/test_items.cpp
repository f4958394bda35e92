// Items, equipment, skills and skins: each request's reply, refusals that change nothing, the
// rolls, and the attributes they add up to.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/attributes.h"
#include "game/game.h"
#include "game/item_rules.h"
#include "game/rules.h"
#include "game/session.h"
#include "game/skills.h"
#include "one_player_game.h"
#include "server_test_util.h"
#include "util/text.h"

namespace xxs {
namespace {

using test::fields_of;

// Everything stored about a player, as one comparable text.
std::string dump(const PlayerData& p) {
  // The tests compare whole dumps before and after a request, so a field left out here could
  // change without being noticed. The scalars share the first line; each item, piece, skill and
  // skin then gets its own line with a prefix letter, in stored order, so a mere reordering also
  // counts as a change.
  std::string s = std::to_string(p.level) + "/" + std::to_string(p.jy) + "/" +
                  std::to_string(p.next_item_id) + "/" + std::to_string(p.zs_points) + "/" +
                  std::to_string(p.zs_points_spent) + "/" + std::to_string(p.boost_percent) + "/" +
                  std::to_string(p.boost_until_ms) + "\n";
  for (const auto& i : p.items) s += "i" + (Rec() << i.id << i.wid << i.count << i.level).s + "\n";
  for (const auto& e : p.equipment) {
    Rec r;
    r << e.id << e.level << e.suo << e.style << e.shiyong << e.zs;
    for (const auto a : e.attr) r << a;
    s += "e" + r.s + "\n";
  }
  for (const auto& k : p.skills)
    s += "k" + (Rec() << k.jid << k.level << k.jieduan << k.shiyong).s + "\n";
  for (const auto& k : p.skins) {
    Rec r;
    r << k.id << k.pid << k.shiyong << k.pname;
    for (const auto b : k.base) r << b;
    for (const auto& d : k.devoured) {
      // Each attribute's devoured values are bracketed separately, so the same value moved to
      // another attribute gives a different text: "(4,)()" is not "()(4,)".
      std::string l = "(";
      for (const auto v : d) l += std::to_string(v) + ",";
      r << l + ")";
    }
    s += "s" + r.s + "\n";
  }
  return s;
}

// The helpers write straight into the player data the game works on, so a test can set up stock,
// pieces and skins without earning them through requests. The references they return are
// short-lived, since adding another element to the same container may move the old ones. Turn the
// id into text first when two skins or pieces are needed.
class ItemsTest : public test::OnePlayerGame {
 public:  // the case tables set the player up through these
  ItemsTest() : OnePlayerGame(20240607) {}

  Game::Player& live() { return player(); }

  // Finds the stack with this wid and level, or appends an empty one. Asking for a stack that is
  // not there therefore changes the data, by one entry and one used id, so a call belongs before
  // the dump it is compared with.
  ItemStack& stack(std::int32_t wid, std::int32_t level = 0) {
    for (auto& s : data().items)
      if (s.wid == wid && s.level == level) return s;
    // Ids come from the one counter shared with equipment and skins, so an id made here does not
    // repeat among the three.
    data().items.push_back({data().next_item_id++, wid, 0, level});
    return data().items.back();
  }
  EquipmentPiece& add_piece(std::int32_t style, std::int32_t level, std::int32_t zs = 0) {
    EquipmentPiece e{data().next_item_id++, level, 0, style, 0, zs};
    // Attribute a gets the value a + 1, so a test can tell from the value alone whether a position
    // was mixed up or a locked attribute was touched.
    e.attr = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    data().equipment.push_back(e);
    return data().equipment.back();
  }
  // The devoured lists stay empty, which makes this a level-1 skin, and unless shiyong is given it
  // is not worn, so it can be devoured or dismantled.
  Skin& add_skin(std::array<std::int32_t, 5> base, std::int32_t shiyong = 0) {
    Skin s{data().next_item_id++, 2, shiyong, "测试"};
    s.base = base;
    data().skins.push_back(s);
    return data().skins.back();
  }
  std::string str(std::int64_t v) { return std::to_string(v); }
};

// --- refusals --------------------------------------------------------------------------------

TEST_F(ItemsTest, RefusalsComeAsANoticeAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<std::string(ItemsTest&)> setup;  // returns the request
    std::string notice;
  };
  // A row that tests a shortage supplies the other ingredients in full, so only the named one can
  // cause the refusal. Several amounts sit exactly one below the price, which pins the price as
  // well as the notice.
  const std::vector<Case> cases = {
      {"use a stack not held", [](ItemsTest&) { return "shiyong|999|1"; }, "物品不存在"},
      {"use spirit stones", [](ItemsTest& t) { return "shiyong|" + t.str(t.stack(0).id) + "|1"; },
       "此物品不能使用"},
      {"use more pills than held",
       [](ItemsTest& t) { return "shiyong|" + t.str(t.stack(12, 1).id) + "|4"; }, "物品数量不足"},
      {"use no pill", [](ItemsTest& t) { return "shiyong|" + t.str(t.stack(12, 1).id) + "|0"; },
       "请选择使用数量"},
      {"sell spirit stones",
       [](ItemsTest& t) { return "wupin_chushou|" + t.str(t.stack(0).id) + "|1"; },
       "此物品不能出售"},
      {"sell more than held",
       [](ItemsTest& t) { return "wupin_chushou|" + t.str(t.stack(3).id) + "|2"; }, "物品数量不足"},
      {"forge without the iron",
       [](ItemsTest& t) {
         // A level-3 blueprint takes 3 x 100 iron, so 299 is one short. The blueprint itself is
         // held, otherwise the notice could be about that instead.
         t.stack(1).count = 299;
         auto& b = t.stack(2, 3);
         b.count = 1;
         return "wuqi_duanzao|" + t.str(b.id) + "|1";
       },
       "玄铁不足"},
      {"forge from a pill",
       [](ItemsTest& t) { return "wuqi_duanzao|" + t.str(t.stack(12, 1).id) + "|1"; },
       "此物品不是图纸"},
      {"forge from a blueprint not held", [](ItemsTest&) { return "wuqi_duanzao|999|1"; },
       "图纸不存在"},
      {"details of a piece not held", [](ItemsTest&) { return "wuqi_xianqing|999"; }, "装备不存在"},
      {"reforge without the stones",
       [](ItemsTest& t) {
         // With nothing locked, a level-5 piece costs (0 x 100 + 100) x 5 = 500 stones to reforge.
         t.stack(0).count = 499;
         return "xilian|" + t.str(t.add_piece(kStyleStaff, 5).id);
       },
       "灵石不足"},
      {"lock the ninth attribute",
       [](ItemsTest& t) {
         auto& e = t.add_piece(kStyleStaff, 1);
         // Bits 0 to 7 lock the first eight attributes. The request would lock index 8 as well and
         // leave nothing to reroll, so the toggle has to be refused.
         e.suo = 0xFF;
         return "suoding_send|8|" + t.str(e.id);
       },
       "至少保留一条属性可以洗练"},
      {"sell a worn piece",
       [](ItemsTest& t) { return "wuqi_chushou|" + t.str(t.data().equipment[0].id); },
       "请先卸下装备"},
      {"reincarnation forge without blueprints",
       [](ItemsTest& t) {
         // The starter sword asks for 10 blueprints and 1000 女娲石. This row has stones to spare and
         // 9 blueprints; the next has the 10 blueprints and 999 stones, so each notice has a
         // single cause.
         t.stack(8).count = 5000;
         t.stack(3, 17).count = 9;
         return "dazao_zhuansheng|" + t.str(t.data().equipment[0].id);
       },
       "图纸不足"},
      {"reincarnation forge without 女娲石",
       [](ItemsTest& t) {
         t.stack(8).count = 999;
         t.stack(3, 17).count = 10;
         return "dazao_zhuansheng|" + t.str(t.data().equipment[0].id);
       },
       "女娲石不足"},
      {"reincarnation forge at the top",
       [](ItemsTest& t) { return "dazao_zhuansheng|" + t.str(t.add_piece(1, 3, 10).id); },
       "已达最高转生等级"},
      {"upgrade a skill without the iron",
       [](ItemsTest& t) {
         // An upgrade costs level x 500 iron, here 3 x 500 = 1500.
         t.data().skills[0].level = 3;
         t.stack(1).count = 1499;
         return "jineng_shengji|0";
       },
       "玄铁不足"},
      {"upgrade a skill not owned", [](ItemsTest&) { return "jineng_shengji|3"; }, "未拥有此技能"},
      {"a sixth skill in use",
       [](ItemsTest& t) {
         // Skills 1 to 4 are added in use and skill 5 not in use. Together with the starter skill
         // 0, which is already in use, that makes five, so switching on skill 5 would be the
         // sixth.
         for (std::int32_t j = 1; j <= 5; ++j) t.data().skills.push_back({j, 1, 1, j < 5});
         return "jineng_shiyong|5";
       },
       "最多同时使用五个技能"},
      {"learn without a point", [](ItemsTest&) { return "xuexi_jineng|0"; }, "技能点不足"},
      {"learn past the top tier",
       [](ItemsTest& t) {
         // The point is granted so that the tier is the only obstacle. Request index 0 stands for
         // jid 6, whose third field, jieduan, is already at 10.
         t.data().zs_points = 1;
         t.data().skills.push_back({6, 1, 10, 0});
         return "xuexi_jineng|0";
       },
       "此技能已达最高阶"},
      {"learn a skill outside the eight", [](ItemsTest&) { return "xuexi_jineng|8"; },
       "技能不存在"},
      {"reset with nothing learnt", [](ItemsTest&) { return "chongzhi_jineng|"; },
       "没有可以重置的转生技能"},
      {"forge a skin without 勾玉",
       [](ItemsTest& t) {
         t.stack(10).count = 199;
         return "dazao||2";
       },
       "勾玉不足"},
      {"forge too many skins at once",
       [](ItemsTest& t) {
         // 5000 would pay for fifty skins, so the refusal can come only from the limit of ten per
         // request.
         t.stack(10).count = 5000;
         return "dazao||11";
       },
       "一次最多打造10个皮肤"},
      {"new look without 勾玉",
       [](ItemsTest& t) {
         t.stack(10).count = 19;
         return "xingxiang_sx|" + t.str(t.data().skins[0].id);
       },
       "勾玉不足"},
      {"reroll without 勾玉",
       [](ItemsTest& t) { return "shuaxin_pf|" + t.str(t.data().skins[0].id); }, "勾玉不足"},
      {"details of a skin not held", [](ItemsTest&) { return "pifu_dianji|999"; }, "皮肤不存在"},
      {"dismantle the worn skin",
       [](ItemsTest& t) { return "fenjie_pifu|" + t.str(t.data().skins[0].id); }, "请先卸下此皮肤"},
      {"wear a second skin",
       [](ItemsTest& t) {
         return "pifu_chuanxie|" + t.str(t.add_skin({1, 1, 1, 1, 1}).id);
       },
       "请先卸下当前穿戴的皮肤"},
      {"rename a skin to a tag",
       [](ItemsTest& t) { return "pifu_cname|" + t.str(t.data().skins[0].id) + "|<b>x</b>"; },
       "改名失败:名字不能包含符号 < > [ ] ^"},
      {"devour itself",
       [](ItemsTest& t) {
         // The first id is the skin that devours and the second the one devoured; here they are
         // the same.
         const auto s = t.str(t.data().skins[0].id);
         return "tunshi|" + s + "|" + s;
       },
       "不能吞噬自己"},
      {"devour the worn skin",
       [](ItemsTest& t) {
         const auto s = t.str(t.add_skin({1, 1, 1, 1, 1}).id);
         return "tunshi|" + s + "|" + t.str(t.data().skins[0].id);
       },
       "穿戴中的皮肤不能被吞噬"},
      {"devour with every attribute full",
       [](ItemsTest& t) {
         auto& s = t.add_skin({1, 1, 1, 1, 1});
         for (auto& d : s.devoured) d.assign(9, 1);
         // The id is copied before the second skin is added, because that push may move the skin s
         // refers to.
         const auto a = t.str(s.id);
         return "tunshi|" + a + "|" + t.str(t.add_skin({1, 1, 1, 1, 1}).id);
       },
       "此皮肤的属性吞噬次数已满"},
      {"give up a devouring not held",
       [](ItemsTest& t) { return "dele_tunshi|" + t.str(t.data().skins[0].id) + "|0|0"; },
       "吞噬记录不存在"},
  };
  for (const auto& c : cases) {
    // Setting up again gives each row a new starting state. Without it, stock, skills and skins
    // added by earlier rows would still be there and could change which check refuses a later one.
    SetUp();
    const std::string request = c.setup(*this);
    // The dump is taken after the setup, so only what the request itself does can show up as a
    // difference.
    const std::string before = dump(data());
    EXPECT_EQ(req(request), std::vector<std::string>{"xinxi|" + c.notice}) << c.name;
    EXPECT_EQ(dump(data()), before) << c.name;
  }
}

TEST_F(ItemsTest, MalformedRequestsAreIgnored) {
  const std::string before = dump(data());
  const auto piece = str(data().equipment[0].id);
  const auto skin = str(data().skins[0].id);
  // These fail before the rules are asked: wrong field counts, text that is not a number, and
  // indexes outside 0 to 8 for a piece or 0 to 4 for a skin. Unlike a refusal, they get no reply
  // at all, not even a notice.
  for (const std::string& m : std::vector<std::string>{
           "shiyong|x|1", "shiyong|1", "wupin_chushou|1|1|1", "wuqi_duanzao||1", "xilian|",
           "suoding_send|9|" + piece, "suoding_send|-1|" + piece, "chuan_xie|" + piece + "|1",
           "jineng_shengji|zero", "xuexi_jineng|", "dazao||x", "get_tunshi|" + skin + "|5",
           "dele_tunshi|" + skin + "|-1|0", "tunshi|" + skin, "pifu_cname|" + skin})
    EXPECT_TRUE(req(m).empty()) << m;
  EXPECT_EQ(dump(data()), before);
}

// --- inventory -------------------------------------------------------------------------------

TEST_F(ItemsTest, GrowthPillsGiveLevelTimes300TimesGradeEach) {
  stack(12, 2).count = 3;
  data().level = 5;
  const auto out = req("shiyong|" + str(stack(12, 2).id) + "|2");
  // The number of lines between the first and the last depends on the level-ups, so only a minimum
  // is required before indexing.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "wupin_jian|12|1|2");
  EXPECT_EQ(count(12, 2), 1);
  // 6000 points at level 5 raise the level (need_jy(5) is below that); nothing is lost.
  std::int64_t total = data().jy;
  // jy holds just the progress within the current level, so the requirement of each level passed
  // is added back. The sum must be the full yield: 2 pills x 5 x 300 x 2 = 6000.
  for (std::int32_t l = 5; l < data().level; ++l) total += rules::need_jy(l);
  EXPECT_EQ(total, 6000);
  // The level-up comes first, so the client's progress text reads the new level.
  EXPECT_EQ(out[1], "jingjie|" + str(data().level));
  EXPECT_EQ(out.back(), "xwdan|" + str(data().jy) + "|6000");
}

TEST_F(ItemsTest, GrowthPillsReportOnlyWhatTheBottleneckLetsIn) {
  stack(12, 3).count = 1;
  data().level = 9;
  data().jy = rules::need_jy(9) - 10;
  // 9 x 300 x 3 = 8100: 10 finish level 9, and level 10, a tribulation level, holds 4290.
  const auto out = req("shiyong|" + str(stack(12, 3).id) + "|1");
  EXPECT_EQ(data().level, 10);
  EXPECT_EQ(data().jy, 4290);
  // The last field is what was really taken in, 10 + 4290 = 4300, not the 8100 the pill was worth.
  // The 3800 above the cap are not reported as gained.
  EXPECT_EQ(out.back(), "xwdan|4290|4300");
}

TEST_F(ItemsTest, QiPillsRaiseTheCultivationBonusUntilTheirEnd) {
  auto& pill = stack(13, 2);
  pill.count = 1;
  // The test's clock moves only through advance(), so the end of the bonus can be compared exactly
  // with this reading.
  const std::int64_t t0 = clock.now_ms();
  const auto out = req("shiyong|" + str(pill.id) + "|1");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "wupin_jian|13|0|2");  // the emptied stack goes
  EXPECT_EQ(out[1], "jsdan|1|2");          // the client shows 20% X 1
  EXPECT_EQ(count(13, 2), 0);
  EXPECT_EQ(data().boost_percent, 20);
  EXPECT_EQ(data().boost_until_ms, t0 + rules::kQiPillMs);
  const auto cycle = req("xiulian|");
  EXPECT_EQ(cycle.front(), "xiulian|12|12|20");  // 10 x 1.2

  // Offline cycles count the bonus only up to its end: 481 s away are 100 cycles of 4.8 s, and
  // the pill runs out after the 50th.
  game->on_disconnect(conn);
  const std::int64_t left_at = clock.now_ms();
  // The end is set one millisecond after the 50th offline cycle, so that cycle still falls inside
  // the bonus and the 51st does not.
  data().boost_until_ms = left_at + 50 * rules::kOfflineCycleMs + 1;
  // The expected result is worked out on a copy, cycle by cycle with the rules' own functions, so
  // levels gained on the way change the later gains just as they should in the game.
  PlayerData plain = data();
  for (int i = 0; i < 100; ++i) {
    plain.boost_percent = i < 50 ? 20 : 0;
    // The time passed in lies just before the pill's end, so the bonus counts as running
    // throughout the loop and boost_percent alone switches it off after 50 cycles.
    rules::add_cultivation(plain, rules::speed(plain, plain.boost_until_ms - 1).gain());
  }
  clock.advance(481'000);
  // The player returns on a new connection. Both conn and password are replaced, the latter from
  // the second field of the login reply, before req() is used again.
  conn = 2;
  game->on_connect(conn);
  last.clear();
  game->on_message(conn, "login|12345678|1.2", last);
  password = fields_of(last.at(0).text)[1];
  const auto f = fields_of(req("lixian||").at(0));
  ASSERT_EQ(f[0], "lixian");
  EXPECT_EQ(data().level, plain.level);
  EXPECT_EQ(data().jy, plain.jy);
  // Back online after the end: no bonus.
  clock.advance(5000);
  EXPECT_EQ(fields_of(req("xiulian|").front()).at(3), "0");
}

TEST_F(ItemsTest, QiPillsOfALowerGradeWaitForAHigherOne) {
  stack(13, 3).count = 1;
  stack(13, 1).count = 2;
  req("shiyong|" + str(stack(13, 3).id) + "|1");
  const std::string before = dump(data());
  EXPECT_EQ(req("shiyong|" + str(stack(13, 1).id) + "|1"),
            std::vector<std::string>{"xinxi|已有更高品级的凝气效果"});
  EXPECT_EQ(dump(data()), before);
  // Once it has run out, the lower grade takes over.
  clock.advance(rules::kQiPillMs);
  EXPECT_EQ(req("shiyong|" + str(stack(13, 1).id) + "|2").back(), "jsdan|2|1");
  EXPECT_EQ(data().boost_percent, 10);
  // Two pills run twice as long, counted from now: nothing of the expired bonus is carried over.
  EXPECT_EQ(data().boost_until_ms, clock.now_ms() + 2 * rules::kQiPillMs);
}

TEST_F(ItemsTest, SellingPaysTheCataloguePrice) {
  auto& b = stack(2, 4);
  b.count = 5;
  const auto stones = count(0);
  const auto out = req("wupin_chushou|" + str(b.id) + "|3");
  // wupin_jian carries what is left in the stack, 5 - 3 = 2, while wupin_add2 carries the amount
  // gained, 3 x 100 = 300. Mixing up the two meanings would show wrong counts.
  EXPECT_EQ(out, (std::vector<std::string>{"wupin_jian|2|2|4", "wupin_add2|0|300|0",
                                           "xinxi|出售成功,获得灵石300"}));
  EXPECT_EQ(count(0), stones + 300);
  EXPECT_EQ(count(2, 4), 2);
}

// --- equipment -------------------------------------------------------------------------------

TEST_F(ItemsTest, ForgingMakesAPieceOfTheBlueprintsKindAndTier) {
  struct Case {
    std::int32_t wid, style;
  };
  for (const Case c : {Case{2, kStyleStaff}, Case{3, kStyleSword}, Case{17, kStyleArmour}}) {
    // A fresh start for each kind keeps the iron and the stock from the previous round out of the
    // expected counts.
    SetUp();
    auto& b = stack(c.wid, 4);
    b.count = 2;
    stack(1).count = 450;
    const auto out = req("wuqi_duanzao|" + str(b.id) + "|1");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "wupin_jian|" + str(c.wid) + "|1|4");
    EXPECT_EQ(out[1], "wupin_jian|1|50|0");  // 4 x 100 iron
    const auto f = fields_of(out[2]);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], "wuqi_add");
    const auto& e = data().equipment.back();
    // The message holds id, level, locks, style, worn mark and zs. The rolled attributes are not
    // in it, so they are checked below on the stored piece, against the range for level 4 because
    // the values are random.
    EXPECT_EQ(f[1], (Rec() << e.id << 4 << 0 << c.style << 0 << 0).s);
    for (int a = 0; a < kPieceAttrCount; ++a) {
      const auto r = rules::piece_roll_range(a, 4);
      EXPECT_GE(e.attr[static_cast<std::size_t>(a)], r.lo);
      EXPECT_LE(e.attr[static_cast<std::size_t>(a)], r.hi);
    }
    EXPECT_EQ(out[3], "xinxi|锻造成功!");
  }
}

TEST_F(ItemsTest, DetailsCarrySixteenValuesWithTheLocks) {
  auto& e = add_piece(kStyleArmour, 3, 2);
  // Bit a locks attribute a, so this locks 0, 2 and 8, and the mask reads 256 + 4 + 1 = 261. The
  // reply carries the locks twice: as that number and as nine 0/1 marks joined by "]", which
  // together form a single value among the sixteen.
  e.suo = 0b100000101;
  const auto out = req("wuqi_xianqing|" + str(e.id));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            "wuqi_xianqing|" + str(e.id) + "[3[261[15[1[2[3[4[5[6[7[8[9[1]0]1]0]0]0]0]0]1[0[2");
}

TEST_F(ItemsTest, LocksToggleAndReforgingKeepsTheLockedAttributes) {
  auto& e = add_piece(kStyleSword, 5);
  const auto pid = str(e.id);
  EXPECT_EQ(req("suoding_send|1|" + pid), std::vector<std::string>{"suoding_send|1|1"});
  EXPECT_EQ(req("suoding_send|4|" + pid), std::vector<std::string>{"suoding_send|4|1"});
  // Attribute 7 is locked and released again, so it must be rerolled and must not count towards
  // the price below.
  EXPECT_EQ(req("suoding_send|7|" + pid), std::vector<std::string>{"suoding_send|7|1"});
  EXPECT_EQ(req("suoding_send|7|" + pid), std::vector<std::string>{"suoding_send|7|0"});
  stack(0).count = 100000;
  bool changed = false;
  for (int round = 0; round < 20; ++round) {
    // This has to be a copy. The reforge overwrites the stored attributes, and a reference would
    // compare them with themselves.
    const auto before = data().equipment.back().attr;
    const auto out = req("xilian|" + pid);
    ASSERT_EQ(out.size(), 2u);
    // Two locks on a level-5 piece: (2 x 100 + 100) x 5 stones.
    EXPECT_EQ(out[0], "wupin_jian|0|" + str(100000 - 1500 * (round + 1)) + "|0");
    const auto& now = data().equipment.back().attr;
    EXPECT_EQ(now[1], before[1]);
    EXPECT_EQ(now[4], before[4]);
    Rec v;
    for (const auto a : now) v << a;
    v << 0;
    EXPECT_EQ(out[1], "wuqi_xilian|" + v.s);
    for (int a = 0; a < kPieceAttrCount; ++a) {
      const auto r = rules::piece_roll_range(a, 5);
      if (a != 1 && a != 4) {
        EXPECT_GE(now[static_cast<std::size_t>(a)], r.lo);
        EXPECT_LE(now[static_cast<std::size_t>(a)], r.hi);
      }
    }
    // One reroll may happen to give the old values again, so a change is demanded only once over
    // the twenty rounds.
    changed = changed || now != before;
  }
  EXPECT_TRUE(changed);
  EXPECT_EQ(data().equipment.back().attr[1], 2);
  EXPECT_EQ(data().equipment.back().attr[4], 5);
}

TEST_F(ItemsTest, WearingTakesOffThePieceInTheSameSlotOnly) {
  const auto sword = str(data().equipment[0].id);  // the starter sword, worn
  const auto staff = str(add_piece(kStyleStaff, 1).id);
  const auto armour = str(add_piece(kStyleArmour, 1).id);
  EXPECT_EQ(req("chuan_xie|" + armour), std::vector<std::string>{"chuan_xie|" + armour + "|1"});
  // Staff and sword share a slot, so the sword comes off first and each change gets its own line.
  // The armour, put on just before, is in another slot and is not mentioned.
  EXPECT_EQ(req("chuan_xie|" + staff),
            (std::vector<std::string>{"chuan_xie|" + sword + "|0", "chuan_xie|" + staff + "|1"}));
  // The same request for a worn piece takes it off, and the sword does not go back on by itself.
  EXPECT_EQ(req("chuan_xie|" + staff), std::vector<std::string>{"chuan_xie|" + staff + "|0"});
  int worn = 0;
  for (const auto& e : data().equipment) worn += e.shiyong;
  EXPECT_EQ(worn, 1);  // the armour
}

TEST_F(ItemsTest, SellingAPiecePaysLevelTimes200) {
  const auto e = str(add_piece(kStyleStaff, 7).id);
  const auto stones = count(0);
  EXPECT_EQ(req("wuqi_chushou|" + e),
            (std::vector<std::string>{"wuqi_chushou", "wupin_add2|0|1400|0"}));
  EXPECT_EQ(count(0), stones + 1400);
  EXPECT_EQ(data().equipment.size(), 1u);
}

TEST_F(ItemsTest, TheReincarnationForgeTakesBlueprintsAndStonesByLevel) {
  auto& e = add_piece(kStyleStaff, 3, 1);  // needs 40 blueprints and 4000 女娲石
  const auto pid = str(e.id);
  // The blueprints have to be level 17 and of the piece's own kind: wid 2 for a staff, where the
  // sword in the refusals uses wid 3. Of 45, 40 are used and 5 stay; the stones match the price
  // exactly, which is enough.
  stack(2, 17).count = 45;
  stack(8).count = 4000;
  EXPECT_EQ(
      req("dazao_zhuansheng|" + pid),
      (std::vector<std::string>{"wupin_jian|2|5|17", "wupin_jian|8|0|0", "dazao_zhuansheng|2"}));
  EXPECT_EQ(data().equipment.back().zs, 2);
}

// --- skills ----------------------------------------------------------------------------------

TEST_F(ItemsTest, UseMarksToggle) {
  EXPECT_EQ(req("jineng_shiyong|0"), std::vector<std::string>{"jineng_shiyong|0|0"});
  EXPECT_EQ(req("jineng_shiyong|0"), std::vector<std::string>{"jineng_shiyong|0|1"});
}

TEST_F(ItemsTest, UpgradesCostLevelTimes500Iron) {
  data().skills[0].level = 3;
  stack(1).count = 1600;
  EXPECT_EQ(req("jineng_shengji|0"),
            (std::vector<std::string>{"wupin_jian|1|100|0", "jineng_shengji|0"}));
  EXPECT_EQ(data().skills[0].level, 4);
}

TEST_F(ItemsTest, ReincarnationSkillsAreLearntWithPointsAndResetGivesThePointsBack) {
  EXPECT_EQ(data().zs_points, 0);  // a new player has none
  // Three points cover three cases: learning a skill (jineng_add with jid, level, tier and use
  // mark), raising the tier of one already learnt (jineng_add2 with the jid alone), and learning
  // the last one, where request index 7 becomes jid 13.
  grant_zs_points(*game, live(), 3);
  EXPECT_EQ(req("xuexi_jineng|0"),
            (std::vector<std::string>{"jineng_add|6[1[1[0", "xuexi_jineng"}));
  EXPECT_EQ(req("xuexi_jineng|0"), (std::vector<std::string>{"jineng_add2|6", "xuexi_jineng"}));
  EXPECT_EQ(req("xuexi_jineng|7"),
            (std::vector<std::string>{"jineng_add|13[1[1[0", "xuexi_jineng"}));
  EXPECT_EQ(data().zs_points, 0);
  // The upgrade from level 1 costs 500 of these 1000, and the count of 500 at the end shows that
  // the reset returns points but no iron.
  stack(1).count = 1000;
  req("jineng_shengji|6");  // black iron spent on it is not given back
  EXPECT_EQ(req("chongzhi_jineng|"), std::vector<std::string>{"chongzhi_jineng"});
  EXPECT_EQ(data().zs_points, 3);
  EXPECT_EQ(data().zs_points_spent, 0);
  for (const auto& k : data().skills) {
    if (k.jid >= 6) {
      EXPECT_EQ(k.level, 0);
      EXPECT_EQ(k.jieduan, 0);
    } else {
      EXPECT_EQ(k.level, 1);  // ordinary skills are untouched
    }
  }
  EXPECT_EQ(count(1), 500);
}

// --- skins -----------------------------------------------------------------------------------

TEST_F(ItemsTest, ForgingSkinsTakes100GouyuEach) {
  stack(10).count = 250;
  const auto out = req("dazao||2");
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "wupin_jian|10|50|0");
  // Index 0 is the starter skin in the list and the gouyu line in the reply, so the new skins and
  // their messages both sit at 1 and 2.
  for (int i = 1; i <= 2; ++i) {
    const auto& s = data().skins[static_cast<std::size_t>(i)];
    EXPECT_EQ(out[static_cast<std::size_t>(i)],
              "pifu_add|" + (Rec() << s.id << s.pid << 0 << s.pname).s);
    EXPECT_GE(s.pid, 1);
    EXPECT_LE(s.pid, rules::kSkinLooks);
    for (const auto b : s.base) {
      EXPECT_GE(b, rules::kSkinBonusMin);
      EXPECT_LE(b, rules::kSkinBonusMax);
    }
  }
  EXPECT_EQ(out[3], "xinxi|打造皮肤成功X2");
}

TEST_F(ItemsTest, SkinDetailsWearingRenamingLooksAndRerolls) {
  const auto sid = str(data().skins[0].id);
  EXPECT_EQ(req("pifu_dianji|" + sid), std::vector<std::string>{"pifu_dianji|5|5|5|5|5|1"});
  // Putting on and taking off give the same reply, so the stored mark has to be checked to know
  // which of the two happened.
  EXPECT_EQ(req("pifu_chuanxie|" + sid), std::vector<std::string>{"pifu_chuanxie"});
  EXPECT_EQ(data().skins[0].shiyong, 0);
  EXPECT_EQ(req("pifu_chuanxie|" + sid), std::vector<std::string>{"pifu_chuanxie"});
  EXPECT_EQ(data().skins[0].shiyong, 1);
  EXPECT_EQ(req("pifu_cname|" + sid + "|紫霞"), std::vector<std::string>{"pifu_cname|紫霞"});
  EXPECT_EQ(data().skins[0].pname, "紫霞");

  // 25 gouyu pay for both steps with nothing over: 20 for the new look and 5 for the reroll.
  stack(10).count = 25;
  const auto pid = data().skins[0].pid;
  auto out = req("xingxiang_sx|" + sid);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "wupin_jian|10|5|0");
  EXPECT_NE(data().skins[0].pid, pid);
  EXPECT_EQ(out[1], "xingxiang_sx|" + str(data().skins[0].pid));

  // A devoured value gives the reroll something to preserve: only the base values may change, so
  // the bonus must still be the new base plus 4.
  data().skins[0].devoured[2] = {4};
  out = req("shuaxin_pf|" + sid);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "wupin_jian|10|0|0");
  const auto& s = data().skins[0];
  Msg m("shuaxin_pf");
  for (int a = 0; a < 5; ++a) m << s.bonus(a);
  m << 2;  // one devouring: level 2, kept by the reroll
  EXPECT_EQ(out[1], m.s);
  EXPECT_EQ(s.bonus(2), s.base[2] + 4);
}

TEST_F(ItemsTest, DismantlingGivesLevelTimes100Gouyu) {
  auto& s = add_skin({1, 1, 1, 1, 1});
  s.devoured[0] = {1, 1};  // level 3
  const auto sid = str(s.id);
  const auto out = req("fenjie_pifu|" + sid);
  // The gouyu come as a newly appended stack, so the reply is wupin_add with the new id rather
  // than wupin_add2 with an amount.
  EXPECT_EQ(out, (std::vector<std::string>{
                     "fenjie_pifu",
                     "wupin_add|" + (Rec() << data().items.back().id << 10 << 300 << 0).s + "|0"}));
  EXPECT_EQ(data().skins.size(), 1u);
  EXPECT_EQ(count(10), 300);
}

TEST_F(ItemsTest, DevouringInheritsAShareOfOneAttributeAndCanBeGivenUp) {
  const auto eater = str(add_skin({1, 1, 1, 1, 1}).id);
  std::int32_t total_before = 0;
  for (int a = 0; a < 5; ++a) total_before += data().skins.back().bonus(a);
  // The attribute is drawn at random, so the victim has 50 in each of them and the outcome depends
  // on the share alone. A share counts 20 %: with 3 shares, 50 x 3 x 20 / 100 = 30 is inherited.
  const auto victim = str(add_skin({50, 50, 50, 50, 50}).id);
  const auto out = req("tunshi|" + eater + "|" + victim);
  ASSERT_EQ(out.size(), 1u);
  const auto f = fields_of(out[0]);
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[0], "tunshi");
  EXPECT_EQ(f[6], "2");  // level 2
  const auto share = parse_i32(f[7]);
  ASSERT_TRUE(share);
  EXPECT_GE(*share, 1);
  EXPECT_LE(*share, 5);
  ASSERT_EQ(data().skins.size(), 2u);  // the victim is gone
  const Skin& s = data().skins.back();
  // The reply is not asked which attribute was drawn; it is found as the one whose devoured list
  // is no longer empty.
  int which = -1;
  for (int a = 0; a < 5; ++a)
    if (!s.devoured[static_cast<std::size_t>(a)].empty()) which = a;
  ASSERT_GE(which, 0);
  EXPECT_EQ(s.devoured[static_cast<std::size_t>(which)],
            std::vector<std::int32_t>{50 * *share * 20 / 100});
  std::int32_t total = 0;
  for (int a = 0; a < 5; ++a) total += s.bonus(a);
  EXPECT_EQ(total, total_before + 10 * *share);

  EXPECT_EQ(req("get_tunshi|" + eater + "|" + str(which)),
            std::vector<std::string>{"get_tunshi|" + str(10 * *share)});
  // Stepping on by one and wrapping at five gives a valid attribute other than the one drawn,
  // whose list is empty.
  EXPECT_EQ(req("get_tunshi|" + eater + "|" + str((which + 1) % 5)),
            std::vector<std::string>{"get_tunshi|"});
  EXPECT_EQ(req("dele_tunshi|" + eater + "|" + str(which) + "|0"),
            std::vector<std::string>{"dele_tunshi|1|1|1|1|1|1"});
}

TEST_F(ItemsTest, AnAttributeTakesAtMostNineDevourings) {
  auto& s = add_skin({1, 1, 1, 1, 1});
  // Four attributes are full and the last has one place left, so the draw has a single possible
  // result. The next attempt then finds no place anywhere and is refused.
  for (int a = 0; a < 4; ++a) s.devoured[static_cast<std::size_t>(a)].assign(9, 1);
  s.devoured[4].assign(8, 1);
  const auto eater = str(s.id);
  req("tunshi|" + eater + "|" + str(add_skin({5, 5, 5, 5, 5}).id));
  EXPECT_EQ(data().skins[1].devoured[4].size(), 9u);  // the only open attribute took it
  EXPECT_EQ(req("tunshi|" + eater + "|" + str(add_skin({5, 5, 5, 5, 5}).id)),
            std::vector<std::string>{"xinxi|此皮肤的属性吞噬次数已满"});
}

// --- attributes ------------------------------------------------------------------------------

TEST(Attributes, RealmPiecesSkinsAndPassivesAddUp) {
  PlayerData p;
  p.level = 10;
  const Attributes base = attributes_of(p);
  EXPECT_EQ(base.hp, 800);
  EXPECT_EQ(base.atk, 80);
  EXPECT_EQ(base.def, 40);
  EXPECT_EQ(base.mat, 80);
  EXPECT_EQ(base.mdf, 40);

  EquipmentPiece staff{1, 3, 0, kStyleStaff, 1, 1};  // m = 2
  staff.attr = {4, 10, 0, 0, 2, 3, 1, 5, 0};
  EquipmentPiece armour{2, 3, 0, kStyleArmour, 1, 0};
  armour.attr = {0, 0, 0, 10, 0, 0, 0, 0, 10};
  EquipmentPiece spare{3, 9, 0, kStyleSword, 0, 0};  // not worn: counts nothing
  spare.attr = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  p.equipment = {staff, armour, spare};
  Skin skin{4, 1, 1, "x"};
  skin.base = {10, 10, 0, 0, 0};
  // Devoured values add to the base, so attribute 1 of this skin gives 10 + 5 = 15.
  skin.devoured[1] = {5};
  p.skins = {skin};
  // The use mark is 0 and the bonus is still expected below: a passive counts without being
  // switched on.
  p.skills = {{8, 10, 1, 0}};  // 蛮击 level 10: +10 % attack

  const Attributes a = attributes_of(p);
  // Percentages are summed before they are applied, not compounded: 800 x 130 / 100 = 1040, where
  // 20 % followed by 10 % would give 1056.
  EXPECT_EQ(a.hp, 800 * (100 + 20 + 10) / 100);
  EXPECT_EQ(a.atk, 80 * (100 + 15 + 10) / 100);
  // Flat points join the realm's value before the percentage: (40 + 20) x 110 / 100 = 66, not 40 x
  // 110 / 100 + 20 = 64.
  EXPECT_EQ(a.def, (40 + 20) * 110 / 100);
  EXPECT_EQ(a.mat, (80 + 40) * 110 / 100);
  EXPECT_EQ(a.mdf, (40 + 20) * 110 / 100);
  // The four expected values differ from one another, so two of these attributes swapped by
  // mistake would fail here.
  EXPECT_EQ(a.rage, 4);
  EXPECT_EQ(a.xixue, 2);
  EXPECT_EQ(a.shuangbei, 3);
  EXPECT_EQ(a.sibei, 1);
}

}  // namespace
}  // namespace xxs
