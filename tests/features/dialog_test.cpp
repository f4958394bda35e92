#include <gtest/gtest.h>

#include "features/dialog.h"
#include "support/game_scene.h"

namespace {

using support::GameScene;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.start();
    ASSERT_TRUE(g.peer.wait_connection());
    ASSERT_TRUE(g.peer.wait_for_message(1));  // the login request
    // A case of its own (outside the game's 0 to 23) that confirms selling the selected stack,
    // capturing it at opening.
    dialog::add_case(90, [](zhuye& z) -> std::optional<dialog::Prepared> {
      if (z.wp_sz < 0 || static_cast<size_t>(z.wp_sz) >= z.list_wupin.size()) return std::nullopt;
      const wupin stack = z.list_wupin[static_cast<size_t>(z.wp_sz)];
      dialog::Prepared p;
      p.title = "出售";
      p.description = "stack " + std::to_string(stack.id);
      p.send = [stack](zhuye& zz) { zz.send_request("wupin_chushou", {std::to_string(stack.id)}); };
      return p;
    });
    g.controller->list_wupin = {{7, 3, 1, 0}, {8, 4, 5, 0}};
  }
  float panel_alpha() { return g.scene->slots.get("button", 8)->get<eng::CanvasGroup>()->alpha; }
  std::string last_sent() {
    auto r = g.peer.received();
    return r.empty() ? "" : r.back();
  }
  GameScene g;
};

TEST_F(DialogTest, OkSendsWhatTheDialogShowedEvenWhenTheListChangedMeanwhile) {
  g.controller->wp_sz = 1;
  dialog::xinxi_peizhi(*g.controller, 90);
  EXPECT_EQ(g.controller->xinxi_int, 90);
  EXPECT_EQ(g.text(7).text, "stack 8");
  EXPECT_EQ(panel_alpha(), 1);
  // The list shrinks and the selection moves before OK.
  g.controller->list_wupin.erase(g.controller->list_wupin.begin());
  g.controller->wp_sz = 0;
  dialog::xinxi_queren_send(*g.controller);
  ASSERT_TRUE(g.peer.wait_for_message(2));
  EXPECT_EQ(last_sent().substr(0, 16), "wupin_chushou|8|");
  EXPECT_EQ(panel_alpha(), 0);
  // A second OK on the same opening sends nothing more.
  dialog::xinxi_queren_send(*g.controller);
  g.step(5);
  EXPECT_EQ(g.peer.received().size(), 2u);
}

TEST_F(DialogTest, AnInvalidSelectionOrAnUnknownCaseLeavesTheDialogHidden) {
  g.controller->wp_sz = 9;
  dialog::xinxi_peizhi(*g.controller, 90);
  EXPECT_EQ(panel_alpha(), 0);
  dialog::xinxi_peizhi(*g.controller, 99);
  EXPECT_EQ(panel_alpha(), 0);
}

}  // namespace
