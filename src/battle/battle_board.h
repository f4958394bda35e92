// The battle board: plays back, on its own fixed step, the battle the battle messages leave in
// globle. Up to 25 combatant panels on a grid of 4 columns, the player's skill bar, every
// action as a wind-up, an advance and a hit, moves, heal and status events, deaths, and the
// result; for secret-realm battles the countdown that asks for the next fight. The board
// computes nothing of the battle and sends nothing: every number it shows came from a message.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "engine/behaviour.h"
#include "engine/components.h"

class jineng_cd;

class battle : public eng::BehaviourOf<battle> {
 public:
  static constexpr int kPanels = 25;
  static constexpr int kSkillSlots = 5;
  static constexpr int kWindUpSteps = 25;
  static constexpr int kMoveSteps = 110;
  static constexpr int kEndDelay = 40;
  static constexpr int kCountdownSteps = 500;
  // A battle whose result is known ends by itself once nothing has been in play this long.
  static constexpr int kIdleEndSteps = 100;
  // The grid is scaled and centred so that the roster's cells fill the board above the skill
  // bar: a few combatants get large cards, a full board stays as it is.
  static constexpr eng::Vec2 kFitArea{1060, 1720};   // canvas units, above the skill bar
  static constexpr eng::Vec2 kFitCentre{0, 80};
  static constexpr eng::Vec2 kCardReach{300, 226};   // a card with its damage pop-up
  static constexpr float kLeastScale = 0.9f, kMostScale = 1.7f;

  std::string_view kind() const override { return "battle"; }

  eng::Object* fuqin = nullptr;      // parent of the 25 combatant panels
  eng::Image* batjiemian = nullptr;  // the board background (not used)
  eng::Image* erzi = nullptr;        // template of one combatant panel
  eng::Object* jieshu = nullptr;     // the end-of-battle control (result, countdown, exit)
  eng::AudioSource* atk = nullptr;   // hit sound
  eng::AudioSource* rehp = nullptr;  // heal sound
  std::array<eng::Object*, kSkillSlots> Button{};  // the skill bar
  int32_t js = 0;
  int32_t jieshu_jc = 0;  // end-delay counter; 0 = idle
  float chushiX = -375;
  float chushiY = 915;
  std::array<eng::Text*, 4> arry_text{};  // result word, two result lines, skill caption
  int32_t jjc_jc = 0;                     // secret-realm countdown; 0 = idle
  // Actions in play, shared by every board; "end" entries are reused.
  static inline std::vector<ss_act_log> ss_act;
  std::vector<eng::Object*> list_Image_ss;  // the 25 combatant panels, index = number

  // Steps since the last thing in play while the result is known (see kIdleEndSteps).
  int32_t idle_jc = 0;
  // The result has been shown since the last set-up.
  bool jieshu_shown = false;

  // The live board of the current scene, or nullptr.
  static battle* current();

  ~battle() override;
  void start() override;
  void fixed_step() override;
  // Sizes the grid to the roster (see kFitArea); run by each set-up.
  void fit_grid();

  // Local position of a cell's centre.
  eng::Vec3 cell_position(int32_t cell) const;

 private:
  // The parts of a combatant panel the board writes, found once by their order.
  struct Panel {
    eng::Object* obj = nullptr;
    eng::CanvasGroup* group = nullptr;
    eng::Image* hp = nullptr;         // image 1
    eng::Image* nq = nullptr;         // image 2
    eng::Image* portrait = nullptr;   // image 3
    eng::Image* shield = nullptr;     // image 7
    eng::Text* damage = nullptr;      // text 0
    eng::Text* heal = nullptr;        // text 1
    eng::Text* name = nullptr;        // text 2
    eng::Animator* hit = nullptr;     // animator 0
    eng::Animator* effect = nullptr;  // animator 1
  };
  struct SkillSlot {
    eng::Image* icon = nullptr;  // image 0
    eng::Image* ring = nullptr;  // image 2, the cooldown overlay
    jineng_cd* cooldown = nullptr;
    eng::Image* lock = nullptr;  // image 3
    eng::Text* label = nullptr;  // text 0
  };

  void countdown();
  void end_delay();
  void set_up();
  void moves();
  void intake();
  void play();
  void events();
  void end_when_idle();
  void start_cooldown(size_t slot, int32_t jid);
  Panel& panel(int32_t k, const char* what);

  std::vector<Panel> panels_;
  std::array<SkillSlot, kSkillSlots> slots_{};
  eng::Text* countdown_text_ = nullptr;  // jieshu's fourth text
  bool ready_ = false;                   // every part was found at start
};

void register_battle_board();
