#include "features/skins.h"
#include "features/dialog.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;

class Skins : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    g.handle("getpifu|1[2[1[青衫|2[3[0[白衣|3[4[0[玄袍|3");
    skins::chushi_pifu(z());
  }
  std::string list() {
    std::string s;
    for (const pifu& p : z().list_pifu)
      s += std::to_string(p.id) + (p.shiyong ? "w" : "") + ":" + p.pname + " ";
    return s;
  }
  // Opens skin `pos` the way the list does, and the server's answer with level `level`.
  void open(int32_t pos, int level = 2) {
    z().list_Button_pifu.at(static_cast<size_t>(pos))->get<eng::Button>()->click();
    g.handle("pifu_dianji|10|20|30|40|50|" + std::to_string(level));
  }
};

TEST_F(Skins, ListAndDetailShowWhatTheServerSent) {
  g.handle("getpifu|1[2[1[青衫|2[3[0[白衣|3[4[0[玄袍|3");  // again: the list is not doubled
  skins::chushi_pifu(z());
  EXPECT_EQ(list(), "1w:青衫 2:白衣 3:玄袍 ");
  g.step();
  ASSERT_EQ(z().container(11).child_count(), 3u);
  EXPECT_EQ(child_text(z().list_Button_pifu[0], 0), "青衫");
  EXPECT_EQ(child_text(z().list_Button_pifu[0], 2), "戴");
  EXPECT_EQ(eng::child_image(z().list_Button_pifu[1], 1)->sprite, "juese03");
  open(1, 4);
  EXPECT_EQ(last_request(1), "pifu_dianji|2|tok|42");
  EXPECT_EQ(button2_alpha(29), 1);
  EXPECT_EQ(child_text(&z().button2(29), 0), "白衣");
  EXPECT_EQ(eng::child_image(&z().button2(29), 3)->sprite, "juese03");
  eng::Object* attrs = z().image(29).object();
  EXPECT_EQ(child_text(attrs, 2), "4");
  EXPECT_EQ(child_text(attrs, 4), "10%");
  EXPECT_EQ(child_text(attrs, 12), "50%");
  EXPECT_EQ(z().list_pifu[1].level, 4);
  // A reroll keeps the level; giving a devouring up stores it.
  g.handle("shuaxin_pf|1|2|3|4|5|9");
  EXPECT_EQ(child_text(attrs, 4), "1%");
  EXPECT_EQ(z().list_pifu[1].level, 4);
  g.handle("dele_tunshi|1|2|3|4|5|6");
  EXPECT_EQ(z().list_pifu[1].level, 6);
  EXPECT_EQ(child_text(z().xinxi_list.back(), 1), "成功放弃啦");
  // A look reroll changes the open skin's picture in the panel and the list.
  g.handle("xingxiang_sx|7");
  EXPECT_EQ(eng::child_image(&z().button2(29), 3)->sprite, "juese07");
  EXPECT_EQ(eng::child_image(z().list_Button_pifu[1], 1)->sprite, "juese07");
}

TEST_F(Skins, WearingMarksTheSkinItWasSentForAndOnlyThatOne) {
  open(2);
  skins::pifu_chuanxie(z());
  z().pifu_int = 1;  // another skin opened before the reply
  g.handle("pifu_chuanxie");
  EXPECT_EQ(list(), "1:青衫 2:白衣 3w:玄袍 ");
  EXPECT_EQ(child_text(z().list_Button_pifu[2], 2), "戴");
  EXPECT_EQ(button2_alpha(29), 0);
  // Sent again for the worn skin: it is taken off.
  z().pifu_int = 2;
  skins::pifu_chuanxie(z());
  g.handle("pifu_chuanxie");
  EXPECT_EQ(list(), "1:青衫 2:白衣 3:玄袍 ");
  g.handle("pifu_chuanxie");  // nothing was sent for it
  EXPECT_EQ(list(), "1:青衫 2:白衣 3:玄袍 ");
  auto r = wait_requests(3);
  EXPECT_EQ(r[1], "pifu_chuanxie|3|tok|42");
}

TEST_F(Skins, RenameShowsTheNameThatWasSentForTheSkinItWasSentFor) {
  open(1);
  z().input(2).text = "|;";
  skins::pifu_cname(z());
  EXPECT_EQ(child_text(z().xinxi_list.back(), 1), "输入框不能为空哦!");
  z().input(2).text = "云|中;客";
  skins::pifu_cname(z());
  EXPECT_EQ(last_request(2), "pifu_cname|2|云中客|tok|42");
  z().input(2).text = "别的";
  g.handle("pifu_cname");
  EXPECT_EQ(list(), "1w:青衫 2:云中客 3:玄袍 ");
  EXPECT_EQ(child_text(z().list_Button_pifu[1], 0), "云中客");
  EXPECT_EQ(child_text(&z().button2(29), 0), "云中客");
  // Renamed while another skin is open: the panel keeps the open skin's name.
  skins::pifu_cname(z());
  open(0);
  g.handle("pifu_cname");
  EXPECT_EQ(list(), "1w:青衫 2:别的 3:玄袍 ");
  EXPECT_EQ(child_text(&z().button2(29), 0), "青衫");
}

TEST_F(Skins, DevouringRemovesTheVictimAndKeepsTheDevourerSelected) {
  open(2);
  skins::chushi_tunshi(z());
  ASSERT_EQ(z().list_Image_tunshiXz.size(), 2u);  // never the devourer itself
  EXPECT_EQ(child_text(z().list_Image_tunshiXz[0], 0), "青衫");
  EXPECT_EQ(child_text(z().list_Image_tunshiXz[1], 0), "白衣");
  EXPECT_EQ(child_text(z().list_Image_tunshiXz[1], 2), "吞噬");
  eng::first_child_button(z().list_Image_tunshiXz[0])->click();
  EXPECT_EQ(last_request(2), "tunshi|3|1|tok|42");
  g.handle("tunshi|11|22|33|44|55|3|3");
  EXPECT_EQ(list(), "2:白衣 3:玄袍 ");
  EXPECT_EQ(z().pifu_int, 1);  // still the devourer
  EXPECT_EQ(child_text(z().xinxi_list.back(), 1), "成功继承60%的属性.");
  EXPECT_EQ(child_text(z().image(29).object(), 4), "11%");
  EXPECT_EQ(button2_alpha(36), 0);
  // Dismantling after it acts on the devourer, whatever is selected when the reply comes.
  dialog::xinxi_peizhi(z(), 11);
  EXPECT_EQ(g.text(8).text, "分解可以获得勾玉:300");  // the level the devouring brought
  dialog::xinxi_queren_send(z());
  EXPECT_EQ(last_request(3), "fenjie_pifu|3|tok|42");
  z().pifu_int = 0;
  g.handle("fenjie_pifu");
  EXPECT_EQ(list(), "2:白衣 ");
  EXPECT_EQ(child_text(z().xinxi_list.back(), 1), "分解成功.");
  // A reply for a skin no longer held, or with no request behind it, changes nothing.
  skins::fenjie_pifu(z(), 3);
  g.handle("fenjie_pifu");
  g.handle("fenjie_pifu");
  EXPECT_EQ(list(), "2:白衣 ");
  // A share outside 1 to 5: the list is updated, no message line, a warning.
  g.handle("getpifu|1[2[1[青衫|2[3[0[白衣|2");
  skins::chushi_pifu(z());
  open(0);
  skins::tunshi(z(), 1);
  const size_t lines = z().xinxi_list.size();
  g.handle("tunshi|1|1|1|1|1|1|6");
  EXPECT_EQ(list(), "1w:青衫 ");
  EXPECT_EQ(z().xinxi_list.size(), lines);
  EXPECT_FALSE(warnings.empty());
  EXPECT_FALSE(error_panel_shown());
}

TEST_F(Skins, DevourRecordsAndTheDialogCases) {
  open(1);
  eng::child_component<eng::Button>(z().image(29).object(), 3)->click();
  EXPECT_EQ(last_request(2), "get_tunshi|2|3|tok|42");
  g.handle("get_tunshi|20]60");
  ASSERT_EQ(z().list_Image_tunshiXq.size(), 2u);
  EXPECT_EQ(child_text(z().list_Image_tunshiXq[1], 1), "法强:+60%");
  EXPECT_EQ(child_text(z().list_Image_tunshiXq[1], 0), "白衣");
  EXPECT_EQ(child_text(z().list_Image_tunshiXq[1], 2), "放弃");
  EXPECT_EQ(button2_alpha(39), 1);
  eng::first_child_button(z().list_Image_tunshiXq[1])->click();
  EXPECT_EQ(last_request(3), "dele_tunshi|2|3|1|tok|42");
  g.handle("get_tunshi|");  // no records: the panel still opens, empty
  EXPECT_TRUE(z().list_Image_tunshiXq.empty());
  EXPECT_EQ(button2_alpha(39), 1);
  struct Case {
    int32_t sz;
    const char* title;
    const char* request;
  };
  const Case cases[] = {{9, "皮肤形象", "xingxiang_sx|2|tok|42"},
                        {10, "刷新皮肤", "shuaxin_pf|2|tok|42"}};
  size_t sent = 3;
  for (const Case& c : cases) {
    dialog::xinxi_peizhi(z(), c.sz);
    EXPECT_EQ(g.text(6).text, c.title);
    z().pifu_int = 0;  // OK acts on the skin the dialog opened for
    dialog::xinxi_queren_send(z());
    EXPECT_EQ(last_request(++sent), c.request);
    z().pifu_int = 1;
  }
  // No skin open: replies are dropped with a warning and the dialog stays shut.
  z().pifu_int = 7;
  g.handle("pifu_dianji|1|2|3|4|5|6");
  g.handle("xingxiang_sx|3");
  dialog::xinxi_peizhi(z(), 11);
  EXPECT_EQ(button_alpha(8), 0);
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_FALSE(error_panel_shown());
}

}  // namespace
