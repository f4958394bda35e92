// Chat history, mail, rankings and sects of the game logic, and their storage.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/rules.h"
#include "game/social_rules.h"
#include "multi_player_game.h"
#include "schema_undo.h"
#include "server_test_util.h"
#include "store/store.h"
#include "util/account_key.h"

namespace xxs {
namespace {

using test::fields_of;

using test::Who;

// Drives the social side of the game through the same text requests a client sends, and checks the
// replies, the state left behind and what storage brings back. Most tests log in one or more
// players, send requests, and now and then write player fields directly to reach a state that
// would take long to play for. The clock is moved by hand, so rate limits, waiting times and daily
// limits are crossed on purpose. Two tests go through a database file: one restarts the game from
// it, the other takes the file back to an older schema and opens it again.
class SocialGame : public test::MultiPlayerGame {
 protected:
  // gtest runs the constructor before SetUp, so the flag is already set when make() runs.
  SocialGame() { broadcasts = true; }
  void SetUp() override { make(); }
  // The one reply with this keyword (empty when there is none).
  std::string reply(const Who& w, const std::string& request, const std::string& keyword) {
    // The request is carried out whether or not the keyword turns up, so a call changes state like
    // any other request. Other replies to it are dropped.
    for (const auto& t : req(w, request))
      if (fields_of(t)[0] == keyword) return t;
    return "";
  }
  PlayerData& data(const Who& w) {
    // Gives write access to the live player, who must exist in the current game. Writes made here
    // bypass request handling, which is why some tests send a request afterwards or copy the data
    // into a save batch themselves. Fetch the reference again after make(), since that sets up
    // another game.
    return const_cast<PlayerData&>(*game->find_player(std::stoll(w.id)));
  }
  std::int64_t stones(const Who& w) {
    // Counts the first stack with wid 0 and level 0, and gives 0 when there is none.
    for (const auto& s : data(w).items)
      if (s.wid == 0 && s.level == 0) return s.count;
    return 0;
  }
  // The reply is dropped, so a refused name would show up only in later checks.
  void rename(const Who& w, const std::string& name) { req(w, "change_name|" + name); }
};

TEST_F(SocialGame, ALoginSeesTheLastChatLinesAfterTheOfflineSummaryOnce) {
  const Who a = login("11111111");
  for (int i = 1; i <= 20; ++i) {
    clock.advance(rules::kChatRefillMs);  // within the rate limit
    req(a, "lt_send|第" + std::to_string(i) + "句");
  }
  // This player logs in after the last line was sent, so the lines below come from the stored
  // history and not from live chat.
  const Who b = login("22222222");
  const auto out = req(b, "lixian|");
  ASSERT_EQ(out.size(), 1 + rules::kChatHistory);
  EXPECT_EQ(fields_of(out[0])[0], "lixian");
  // Twenty lines were sent and 15 are kept, so the oldest one shown is the sixth; they arrive
  // oldest first.
  EXPECT_EQ(fields_of(out[1])[2], "第6句");
  EXPECT_EQ(fields_of(out.back())[2], "第20句");
  EXPECT_EQ(req(b, "lixian|").size(), 1u);  // not again on the same login
}

TEST_F(SocialGame, TheWelcomeAndRealmMailsPayOnceAndLeaveTheBox) {
  const Who a = login("11111111");
  auto box = fields_of(reply(a, "youjian_get|", "youjian_get"));
  // The first field is the keyword, so two fields mean one mail: the welcome.
  ASSERT_EQ(box.size(), 2u);
  // A mail is sent as its id, a '^' and its text; the id is what the claim request needs.
  const std::string id = box[1].substr(0, box[1].find('^'));
  const std::int64_t before = stones(a);
  // Sent twice: the second finds no mail and pays nothing.
  EXPECT_EQ(reply(a, "lingqu_youjian|" + id, "lingqu_youjian"), "lingqu_youjian|" + id);
  EXPECT_EQ(req(a, "lingqu_youjian|" + id),
            (std::vector<std::string>{"xinxi|此邮件不存在或已领取"}));
  EXPECT_EQ(stones(a), before + rules::kWelcomeMailAmount);
  // An empty box answers with the bare keyword, without a trailing separator.
  EXPECT_EQ(reply(a, "youjian_get|", "youjian_get"), "youjian_get");
  // Reaching realm 2 at once mails realms 1 and 2.
  data(a).level = 21;
  clock.advance(5000);
  // The level was written directly; this request makes the game notice it and send the mails.
  req(a, "xiulian|");
  box = fields_of(reply(a, "youjian_get|", "youjian_get"));
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[1].substr(box[1].find('^') + 1), "恭喜踏入出世境,赠你玄铁100.");
  EXPECT_EQ(box[2].substr(box[2].find('^') + 1), "恭喜踏入练气境,赠你玄铁200.");
  for (const auto& bad : {"lingqu_youjian|x", "lingqu_youjian|1|2"})
    EXPECT_TRUE(req(a, bad).empty());
}

TEST_F(SocialGame, TheRealmRankingListsTheBestFifteenInOrder) {
  std::vector<Who> who;
  // Levels rise from 1 to 17 while points fall from 100 to 84, so the two rankings have opposite
  // orders and cannot be mistaken for each other.
  for (int i = 0; i < 17; ++i) {
    who.push_back(login(std::to_string(10000000 + i)));
    data(who.back()).level = 1 + i;
    data(who.back()).social.points = 100 - i;
    // Longer than one 4.8 s cycle. At level 1 a cycle gains 10 of the 20 needed, so it does not
    // disturb the level order.
    clock.advance(5000);
    req(who.back(), "xiulian|");  // the change reaches the index
  }
  const auto realm = fields_of(reply(who[0], "paihang|0", "paihang"));
  ASSERT_EQ(realm.size(), 1 + rules::kRankingSize);
  // The value is the player's id, which the secret realm's ally choice sends back.
  EXPECT_EQ(realm[1], data(who[16]).name + "[17[" + who[16].id);
  // Levels 17 down to 3 fill the 15 places, so the last is the third player made; the two lowest
  // drop out. The name is skipped by cutting at the first '['.
  EXPECT_EQ(realm[15].substr(realm[15].find('[')), "[3[" + who[2].id);
  // The points ranking answers under a keyword of its own, paihang2.
  const auto points = fields_of(reply(who[0], "paihang|1", "paihang2"));
  ASSERT_EQ(points.size(), 1 + rules::kRankingSize);
  EXPECT_EQ(points[1], data(who[0]).name + "[100");
  EXPECT_TRUE(req(who[0], "paihang|2").empty());
}

TEST_F(SocialGame, FoundJoinListAndLeaveASect) {
  const Who a = login("11111111");
  const Who b = login("22222222");
  // Short fixed names, because the sect replies below contain the names of leader and members.
  rename(a, "甲");
  rename(b, "乙");
  EXPECT_EQ(reply(b, "xianmeng_get|", "xianmeng_no"), "xianmeng_no|");
  struct Bad {
    const char* name;
    const char* notice;
  };
  // Empty, one-character and nine-character names fail on length. The others have an allowed
  // length and fail on a character: ']' for one separates name and number in the sect list, and
  // the invisible marks would make two names look alike.
  for (const Bad& c : {Bad{"", "创建失败:仙盟名需2到8个字"}, Bad{"一", "创建失败:仙盟名需2到8个字"},
                       Bad{"一二三四五六七八九", "创建失败:仙盟名需2到8个字"},
                       Bad{"青 云", "创建失败:仙盟名不能含有空白或特殊符号"},
                       Bad{"青]云", "创建失败:仙盟名不能含有空白或特殊符号"},
                       Bad{"<b>青云", "创建失败:仙盟名不能含有空白或特殊符号"},
                       Bad{"青\u202E云", "创建失败:仙盟名不能含有空白或特殊符号"},
                       Bad{"青\u200B云", "创建失败:仙盟名不能含有空白或特殊符号"},
                       Bad{"青\u2066云\u2069", "创建失败:仙盟名不能含有空白或特殊符号"},
                       Bad{"\uFEFF青云", "创建失败:仙盟名不能含有空白或特殊符号"}})
    EXPECT_EQ(req(a, std::string("chuangjian_xianmeng|") + c.name),
              (std::vector<std::string>{std::string("xinxi|") + c.notice}))
        << c.name;
  // The founder becomes leader and first member. That the name is still free also shows that the
  // refused attempts above created no sect under it.
  EXPECT_EQ(reply(a, "chuangjian_xianmeng|青云", "xianmeng_yes2"),
            "xianmeng_yes2|仙盟:青云  盟主:甲  成员:1/20");
  EXPECT_EQ(req(b, "chuangjian_xianmeng|青云"),
            (std::vector<std::string>{"xinxi|创建失败:此仙盟名已被使用"}));
  const auto list = fields_of(reply(b, "xianmeng_get|", "xianmeng_no"));
  ASSERT_EQ(list.size(), 2u);
  // An entry is the sect's name and its number; the number is what a join request sends.
  EXPECT_EQ(list[1], "青云]1");
  EXPECT_EQ(keywords(req(b, "jiaru_xianmeng|1")),
            (std::vector<std::string>{"jiaru_xianmeng", "xianmeng_yes"}));
  EXPECT_EQ(req(b, "jiaru_xianmeng|1"), (std::vector<std::string>{"xinxi|你已经加入了仙盟"}));
  data(b).social.contribution = 50;
  // 甲 is listed before 乙 despite the smaller contribution, so the list is not ordered by
  // contribution.
  EXPECT_EQ(reply(a, "lmxq_get|", "lmxq_get"),
            "lmxq_get|仙盟:青云|盟主:甲|成员:2/20|我的贡献:0|甲[0|乙[50");
  EXPECT_EQ(reply(b, "get_xm_fb|", "get_xm_fb"), "get_xm_fb|1|3");
  // The leader leaves: the other member leads, keeps the sect, and may not come back at once.
  EXPECT_EQ(req(a, "tuichu_xm|"), (std::vector<std::string>{"tuichu_xm"}));
  EXPECT_EQ(reply(b, "xianmeng_get|", "xianmeng_yes"),
            "xianmeng_yes|仙盟:青云  盟主:乙  成员:1/20");
  EXPECT_EQ(req(a, "jiaru_xianmeng|1"),
            (std::vector<std::string>{"xinxi|退出仙盟后需要24小时才能再加入仙盟"}));
  // Waiting exactly the limit is enough; no extra millisecond is needed.
  clock.advance(rules::kSectRejoinMs);
  EXPECT_EQ(keywords(req(a, "jiaru_xianmeng|1"))[0], "jiaru_xianmeng");
  // There is no sect 99, but membership is checked before the number is looked up, so the notice
  // is about the sect already joined.
  EXPECT_EQ(req(a, "jiaru_xianmeng|99"), (std::vector<std::string>{"xinxi|你已经加入了仙盟"}));
  // The last member out dissolves it; its name is free again.
  req(a, "tuichu_xm|");
  // 乙 leaves last, as leader, with nobody to hand the sect to.
  req(b, "tuichu_xm|");
  EXPECT_EQ(reply(b, "xianmeng_get|", "xianmeng_no"), "xianmeng_no|");
  EXPECT_EQ(req(b, "lmxq_get|"), (std::vector<std::string>{"xinxi|你还没有加入仙盟"}));
}

TEST_F(SocialGame, TheSectShopSellsSkillPointsForContribution) {
  const Who a = login("11111111");
  EXPECT_EQ(req(a, "xm_jn_xuexi|2"), (std::vector<std::string>{"xinxi|你还没有加入仙盟"}));
  req(a, "chuangjian_xianmeng|青云");
  EXPECT_EQ(req(a, "xm_jn_xuexi|2"), (std::vector<std::string>{"xinxi|贡献不足"}));
  // Enough for five purchases although only four can succeed, so the fifth is refused for the tier
  // and not for lack of contribution.
  data(a).social.contribution = 5 * rules::kSectShopPrice;
  // Without any skills the first purchase has to add the skill, and the following ones raise it.
  data(a).skills.clear();
  EXPECT_EQ(req(a, "xm_jn_xuexi|2"), (std::vector<std::string>{"jineng_add|2[1[1[0"}));
  for (int tier = 2; tier <= 4; ++tier)
    EXPECT_EQ(req(a, "xm_jn_xuexi|2"), (std::vector<std::string>{"jineng_add2|2"}));
  EXPECT_EQ(req(a, "xm_jn_xuexi|2"), (std::vector<std::string>{"xinxi|此技能已达最高阶"}));
  // Four prices were taken, one for learning and three for raising; the refused fifth purchase
  // cost nothing.
  EXPECT_EQ(data(a).social.contribution, rules::kSectShopPrice);
  for (const char* bad : {"xm_jn_xuexi|6", "xm_jn_xuexi|-1", "xm_jn_xuexi|x"})
    EXPECT_TRUE(req(a, bad).empty()) << bad;
}

TEST_F(SocialGame, ASectTakesTwentyMembers) {
  const Who a = login("10000000");
  req(a, "chuangjian_xianmeng|满员");
  // The founder counts as a member, so 19 joins fill the sect to 20.
  for (int i = 1; i < 20; ++i)
    EXPECT_EQ(keywords(req(login(std::to_string(10000000 + i)), "jiaru_xianmeng|1"))[0],
              "jiaru_xianmeng");
  const Who late = login("99999999");
  EXPECT_EQ(req(late, "jiaru_xianmeng|1"), (std::vector<std::string>{"xinxi|此仙盟人数已满"}));
  EXPECT_EQ(reply(late, "xianmeng_get|", "xianmeng_no"), "xianmeng_no|");  // full: not offered
}

TEST_F(SocialGame, MailSectAndPointsSurviveARestart) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  const Who a = login("11111111");
  const Who b = login("22222222");
  req(a, "chuangjian_xianmeng|青云");
  req(b, "jiaru_xianmeng|1");
  data(b).social.points = 7;
  data(b).social.contribution = 9;
  {
    // The inner scope closes this store before the file is opened again below.
    Store s(path);
    auto batch = game->take_dirty();
    for (auto& p : batch) p.parts = kDirtyAll;  // everything, as the last save at shutdown
    // Points and contribution were written directly into the live player, so the current data
    // replaces the snapshot of 乙's side of the test; the save then surely holds the 7 and the 9.
    for (auto& p : batch)
      if (std::to_string(p.data.id) == b.id) p.data = data(b);
    s.save(batch);
  }
  Store s(path);
  // Builds a game from the loaded players. The earlier connections belonged to the previous game,
  // so the player logs in again before sending requests.
  make(s.load_all());
  const Who b2 = login("22222222");
  EXPECT_EQ(reply(b2, "xianmeng_get|", "xianmeng_yes"),
            "xianmeng_yes|仙盟:青云  盟主:" + data(a).name + "  成员:2/20");
  EXPECT_EQ(data(b2).social.contribution, 9);
  // Keyword and one mail: logging in again after the restart does not add a second welcome.
  EXPECT_EQ(fields_of(reply(b2, "youjian_get|", "youjian_get")).size(), 2u);
  // Compares the first entry only: 9 bytes for "paihang2|", then the name and 2 bytes for "[7".
  EXPECT_EQ(reply(b2, "paihang|1", "paihang2").substr(0, 9 + data(b2).name.size() + 2),
            "paihang2|" + data(b2).name + "[7");
  // A new sect gets a new number.
  const Who c = login("33333333");
  EXPECT_EQ(reply(c, "chuangjian_xianmeng|紫霄", "xianmeng_yes2").empty(), false);
  // The restored sect holds number 1, so numbering must continue after it and not start over.
  EXPECT_EQ(data(c).social.sect_id, 2);
}

TEST_F(SocialGame, CompanionsAreMetByLevelAndTheirActionsHaveDailyLimits) {
  const Who a = login("11111111");
  EXPECT_EQ(reply(a, "daolv_get|0", "daolv_get0"), "daolv_get0|0");
  EXPECT_EQ(reply(a, "daolv_get|1", "daolv_get1"), "daolv_get1");
  // Companion 1 is met at level 11: until then every action answers -1.
  for (const char* kw : {"jiaotan", "songli", "duxiu", "paiyoujienan", "shuangxiu"})
    EXPECT_EQ(reply(a, std::string(kw) + "|1", kw), std::string(kw) + "|-1");
  // Details are answered even for a companion not met yet, where the actions give -1.
  EXPECT_EQ(reply(a, "daolv_xq|1", "daolv_xq"), "daolv_xq|0|1|0|0");
  for (const char* bad : {"daolv_xq|10", "daolv_xq|-1", "jiaotan|x", "daolv_get|3"})
    EXPECT_TRUE(req(a, bad).empty()) << bad;
  // Talks: three a day, ten intimacy each; a new day allows three more.
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(reply(a, "jiaotan|0", "jiaotan"), "jiaotan|1|" + std::to_string(10 * i));
  // The fourth talk of the day is refused and adds no intimacy, as the 40 after the gift below
  // confirms.
  EXPECT_EQ(reply(a, "jiaotan|0", "jiaotan"), "jiaotan|0");
  // Gifts cost 2000 spirit stones: the starter kit has 1000.
  EXPECT_EQ(reply(a, "songli|0", "songli"), "songli|0");
  // Makes sure a stack with wid 0 exists for the loop below to fill, whatever the kit left.
  data(a).items.push_back({999, 0, 0, 0});
  for (auto& s : data(a).items)
    if (s.wid == 0) s.count = 4000;
  const auto gift = req(a, "songli|0");
  ASSERT_EQ(gift.size(), 2u);
  EXPECT_EQ(gift[0], "wupin_jian|0|2000|0");
  // Intimacy is 30 from the three talks plus 10 for the gift.
  EXPECT_EQ(gift[1], "songli|2|40");
  // Passing on cultivation needs 100 of the player's own.
  EXPECT_EQ(reply(a, "duxiu|0", "duxiu"), "duxiu|0");
  data(a).jy = 150;
  // The 100 leave the player's own 150, hence the 50; the companion spends them on two levels and
  // has 0 left over.
  EXPECT_EQ(reply(a, "duxiu|0", "duxiu"), "duxiu|2|50|3|0");  // 20 + 80: level 1 -> 3
  EXPECT_EQ(data(a).jy, 50);
  EXPECT_EQ(reply(a, "paiyoujienan|0", "paiyoujienan"), "paiyoujienan|1|1");
  EXPECT_EQ(reply(a, "paiyoujienan|0", "paiyoujienan"), "paiyoujienan|0");
  EXPECT_EQ(reply(a, "shuangxiu|0", "shuangxiu"), "shuangxiu|-1");
  // At 40 this action was still answered with -1; with 100 it succeeds, once a day.
  data(a).social.companions[0].intimacy = 100;
  EXPECT_EQ(reply(a, "daolv_get|2", "daolv_get2"), "daolv_get2|0");
  EXPECT_EQ(reply(a, "shuangxiu|0", "shuangxiu"), "shuangxiu|1");
  EXPECT_EQ(reply(a, "shuangxiu|0", "shuangxiu"), "shuangxiu|0");
  clock.advance(24LL * 3600 * 1000);
  // 24 hours later it is another day whatever the starting hour. 100 + 10 = 110 also shows that
  // the actions since then added no intimacy.
  EXPECT_EQ(reply(a, "jiaotan|0", "jiaotan"), "jiaotan|1|110");
}

// A database from before mail and sects (schema 2) keeps its players; they start with no sect,
// no points and an empty mailbox that the welcome mail fills at their next login.
TEST(SocialStore, ADatabaseFromBeforeMailMigratesKeepingItsPlayers) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  PlayerData p = rules::new_player(7, "7777", 1'700'000'000'000);
  p.name = "老玩家";
  p.level = 33;
  { Store(path).save({{p, kDirtyAll}}); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Builds the old file by undoing the current schema: tables and columns that came later are
  // dropped, newest schema steps first, and user_version is set to 2 so that the next open
  // migrates from there.
  ASSERT_EQ(sqlite3_exec(db,
                         ("DROP TABLE social; DROP TABLE mails; DROP TABLE companions;"
                          // What came after: alchemy, plots and treasures; the services, the shop.
                          " DROP TABLE plots; DROP TABLE treasures;"
                          " DROP TABLE services; DROP TABLE boosts; DROP TABLE shop;"
                          " ALTER TABLE players DROP COLUMN alchemist_rank;"
                          " ALTER TABLE players DROP COLUMN alchemist_exp;"
                          " ALTER TABLE players DROP COLUMN last_brew_ms;"
                          " ALTER TABLE players DROP COLUMN herb_boy_level;"
                          " ALTER TABLE players DROP COLUMN herb_boy_exp;"
                          " ALTER TABLE players DROP COLUMN lingqi;"
                          " ALTER TABLE players DROP COLUMN lingqi_ms;" +
                          // The arena's columns go with the social table.
                          test::kUndoTo9 + test::kUndoTo8 + test::kUndoTo7 + " PRAGMA user_version=2;")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The raw connection is closed before the store opens the same file.
  sqlite3_close(db);
  // Opening the store runs the migration; the checks below read its result.
  Store s(path);
  EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, "老玩家");
  EXPECT_EQ(loaded[0].level, 33);
  EXPECT_EQ(loaded[0].social.sect_id, 0);
  // -1 lies below realm 0, so no realm counts as mailed yet.
  EXPECT_EQ(loaded[0].social.mailed_realm, -1);
  EXPECT_TRUE(loaded[0].social.mails.empty());
  // Saved again, the social part is written and read back.
  PlayerData q = loaded[0];
  // The text holds the protocol's separator and a quote that would end an SQL string; it has to
  // come back unchanged, as plain data.
  q.social.mails.push_back({1, "信|'; DROP TABLE mails;--", 0, 0, 5});
  q.social.companions[3].intimacy = 40;
  // Marks just the social part as changed, so mails and companions must be covered by that flag
  // alone.
  s.save({{q, kDirtySocial}});
  const auto again = s.load_all();
  ASSERT_EQ(again[0].social.mails.size(), 1u);
  EXPECT_EQ(again[0].social.mails[0].text, "信|'; DROP TABLE mails;--");
  EXPECT_EQ(again[0].social.companions[3].intimacy, 40);
}

}  // namespace
}  // namespace xxs
