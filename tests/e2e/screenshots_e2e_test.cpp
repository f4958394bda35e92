// Screenshot references: one headless client, logged in to a fresh server, opens each panel
// in turn and its screenshot is compared with tests/reference/<panel>.png. A pixel counts as
// different when a channel is off by more than kChannelSlack; a picture passes while at most
// kAllowedFraction of its pixels differ (anti-aliasing, a bar a few steps further along).
// scripts/update-screenshots rewrites the references on purpose (XIUXIAN_UPDATE_SCREENSHOTS=1).
// A failing comparison leaves the picture taken and a difference map in screenshot-failures/
// of the test's working directory.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e/binaries.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kReferences = fs::path(XIUXIAN_SOURCE_DIR) / "tests" / "reference";
constexpr int kChannelSlack = 40;
constexpr double kAllowedFraction = 0.01;

// Each panel: how to open it, what to wait for, and how to close it again. Adding a panel is
// one line here (and `scripts/update-screenshots` to make its reference).
struct Panel {
  // Also the stem of the screenshot, reference and difference files, so two panels with the same
  // name would overwrite each other.
  const char* name;
  // Console commands, sent in this order with a pump after each, starting from the main screen.
  std::vector<const char*> open;
  const char* shown;  // the selector of the panel, fully visible once open ("" for none)
  // Must lead back to the main screen, because the next entry's commands start there. Where panels
  // are stacked, the upper one is closed first, as "dialog" does before "skills".
  std::vector<const char*> close;
};

const std::vector<Panel> kPanels = {
    {"main", {}, "", {}},
    {"bag",
     {"tap name:menu/items", "tap name:menu_items/box/grid/bag_button"},
     "name:bag_panel",
     {"tap name:bag_panel/box/close_button"}},
    {"bag_equipment",
     {"tap name:menu/items", "tap name:menu_items/box/grid/bag_button", "tap button:12"},
     "name:bag_panel",
     {"tap name:bag_panel/box/close_button"}},
    {"skills",
     {"tap name:menu/items", "tap name:menu_items/box/grid/skills_button"},
     "name:skills_panel",
     {"tap name:skills_panel"}},
    {"dialog",
     {"tap name:menu/items", "tap name:menu_items/box/grid/skills_button",
      "tap row:list_Button_zs_jineng:0"},
     "name:dialog_panel",
     {"tap name:dialog_panel", "tap name:skills_panel"}},
    {"skins",
     {"tap name:menu/items", "tap name:menu_items/box/grid/skins_button"},
     "name:skins_panel",
     {"tap name:skins_panel"}},
    {"alchemy",
     {"tap name:menu/crafting", "tap name:menu_crafting/box/grid/alchemy_button"},
     "name:alchemy_panel",
     {"tap name:alchemy_panel"}},
    {"fields",
     {"tap name:menu/crafting", "tap name:menu_crafting/box/grid/fields_button"},
     "name:fields_panel",
     {"tap name:fields_panel/box/close_button"}},
    {"treasure",
     {"tap name:menu/crafting", "tap name:menu_crafting/box/grid/treasure_button"},
     "name:treasure_panel",
     {"tap name:treasure_panel"}},
    {"sect",
     {"tap name:menu/social", "tap name:menu_social/box/grid/sect_button"},
     "name:sect_list",
     {"tap name:sect_list", "tap name:sect_panel/box/close"}},
    {"chat",
     {"tap name:menu/social", "tap name:menu_social/box/grid/chat_button"},
     "name:chat_panel",
     {"tap name:chat_panel"}},
    {"mail",
     {"tap name:menu/social", "tap name:menu_social/box/grid/mail_button"},
     "name:mail_panel",
     {"tap name:mail_panel"}},
    {"ranking",
     {"tap name:menu/social", "tap name:menu_social/box/grid/ranking_button"},
     "name:ranking_panel",
     {"tap name:ranking_panel"}},
    {"companion",
     {"tap name:menu/social", "tap name:menu_social/box/grid/companion_button"},
     "name:companion_panel",
     {"tap name:companion_panel/close"}},
    {"tribulation",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/tribulation_button"},
     "name:tribulation",
     {"tap name:tribulation"}},
    {"attributes",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/attributes_button"},
     "name:attributes",
     {"tap name:attributes"}},
    {"realm",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/realm_button"},
     "name:realm_chart",
     {"tap name:realm_chart"}},
    {"settings",
     {"tap name:menu/settings", "tap name:menu_settings/box/grid/settings_button"},
     "name:settings_panel",
     {"tap name:settings_panel/box/close"}},
    {"page_cultivation",
     {"tap name:menu/cultivation"},
     "name:menu_cultivation",
     {"tap name:menu/cultivation"}},
    {"page_adventures",
     {"tap name:menu/adventures"},
     "name:menu_adventures",
     {"tap name:menu/adventures"}},
    {"roots",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/roots_button"},
     "name:spirit_roots",
     {"key escape"}},
    {"speed",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/speed_button"},
     "name:speed_bonuses",
     {"key escape"}},
    {"rebirth",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/rebirth_button"},
     "name:rebirth",
     {"key escape"}},
    {"boosts",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/boost_button"},
     "name:boost_panel",
     {"key escape"}},
    {"spirit_pool",
     {"tap name:menu/cultivation", "tap name:menu_cultivation/box/grid/pool_button"},
     "name:pool_panel",
     {"key escape"}},
    {"shop",
     {"tap name:menu/items", "tap name:menu_items/box/grid/shop_button"},
     "name:shop_panel",
     {"key escape"}},
    {"turntable",
     {"tap name:menu/items", "tap name:menu_items/box/grid/turntable_button"},
     "name:turntable_panel",
     {"key escape"}},
    {"secret_realm",
     {"tap name:menu/adventures", "tap name:menu_adventures/box/grid/secret_realm_button"},
     "name:secret_realm",
     {"key escape"}},
    {"heart_demon",
     {"tap name:menu/adventures", "tap name:menu_adventures/box/grid/heart_demon_button"},
     "name:heart_demon",
     {"key escape"}},
    {"boss",
     {"tap name:menu/adventures", "tap name:menu_adventures/box/grid/boss_button"},
     "name:boss_panel",
     {"key escape"}},
    {"arena",
     {"tap name:menu/adventures", "tap name:menu_adventures/box/grid/arena_button"},
     "name:arena_panel",
     {"key escape"}},
    {"search",
     {"tap name:menu/adventures", "tap name:menu_adventures/box/grid/search_button"},
     "name:search_panel",
     {"key escape"}},
};

using support::read_file;

using support::bound_port;

// An RGBA picture read through SDL_image.
struct Picture {
  int w = 0, h = 0;
  // Rows follow each other without padding: pixel (x, y) is px[y * w + x], and the size is w * h.
  std::vector<uint32_t> px;  // ARGB
};

// Gives nullopt when the file is missing, unreadable or can't be converted; the caller decides
// whether that is a missing reference or a failed screenshot. Each surface is freed here, so the
// result owns its pixels alone.
std::optional<Picture> load_png(const fs::path& file) {
  SDL_Surface* s = IMG_Load(file.string().c_str());
  if (!s) return std::nullopt;
  // A PNG may load as palette, RGB or RGBA. Bringing both pictures to one format puts each channel
  // at the same bits, which differs relies on.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!c) return std::nullopt;
  Picture p;
  p.w = c->w;
  p.h = c->h;
  p.px.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h));
  // Copied row by row because SDL may pad a row: pitch can be larger than w * 4, and one large
  // copy would then shift each row after the first.
  for (int y = 0; y < p.h; ++y)
    std::memcpy(&p.px[static_cast<size_t>(y) * static_cast<size_t>(p.w)],
                static_cast<const char*>(c->pixels) + y * c->pitch, static_cast<size_t>(p.w) * 4);
  SDL_FreeSurface(c);
  return p;
}

// Compares the four channels one at a time, alpha included, and stops at the first that is too far
// off. For 0xFF646464 and 0xFF8D6464 blue and green agree, red is 141 against 100, a gap of 41, so
// the pixels differ.
bool differs(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values are needed here: an unsigned subtraction would wrap round when the second
    // channel is the larger.
    const int ca = static_cast<int>(a >> shift & 255), cb = static_cast<int>(b >> shift & 255);
    if (std::abs(ca - cb) > kChannelSlack) return true;
  }
  return false;
}

// The share of pixels that differ; writes a map of them (red on a faded copy) when asked.
double difference(const Picture& got, const Picture& want, const fs::path& map_file = {}) {
  // Both pictures must have the same width and height and at least one pixel: want is read at
  // got's indices, and the share is divided by got's pixel count. The caller compares the sizes
  // first.
  size_t n = 0;
  std::vector<uint32_t> map(got.px.size());
  for (size_t i = 0; i < got.px.size(); ++i) {
    const bool d = differs(got.px[i], want.px[i]);
    n += d;
    // The green channel alone stands for brightness, cut to a third so that red stands out: a
    // green of 240 gives 80, the opaque grey 0xFF505050.
    const uint32_t grey = ((got.px[i] >> 8 & 255) / 3) & 255;
    map[i] = d ? 0xFFFF0000u : 0xFF000000u | grey << 16 | grey << 8 | grey;
  }
  if (!map_file.empty()) {
    // The surface borrows the memory of map instead of copying it, so it must be saved and freed
    // before map goes out of scope.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(map.data(), got.w, got.h, 32, got.w * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      IMG_SavePNG(s, map_file.string().c_str());
      SDL_FreeSurface(s);
    }
  }
  return static_cast<double>(n) / static_cast<double>(got.px.size());
}

class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    server_log_ = tmp_ / "server.log";
    server_ = std::make_unique<support::Process>(
        kServer,
        support::on_test_clock(support::with_store(
            {"--fast", "--exempt-loopback", "--listen", "127.0.0.1:0"}, tmp_ / "s.db")),
        std::vector<std::string>{}, server_log_.string());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while ((port_ = bound_port(read_file(server_log_))) == 0) {
      ASSERT_FALSE(server_->wait(0ms)) << read_file(server_log_);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server never listened";
      std::this_thread::sleep_for(10ms);
    }
    std::ofstream(tmp_ / "config.yaml") << "contact: e2e\n";
    client_ = std::make_unique<support::Process>(
        kClient,
        support::client_on_test_clock(
            {"--headless", "--server", "127.0.0.1:" + std::to_string(port_), "--data-dir",
             (tmp_ / "data").string(), "--config", (tmp_ / "config.yaml").string(), "--assets",
             std::string(XIUXIAN_SOURCE_DIR) + "/assets"}),
        support::client_env(), (tmp_ / "client.err").string());
  }
  void TearDown() override {
    if (HasFailure())
      std::cerr << "--- server log ---\n"
                << read_file(server_log_) << "--- client stderr ---\n"
                << read_file(tmp_ / "client.err");
  }

  json cmd(const std::string& line) {
    auto out = client_->request(line, kPatience);
    if (!out) throw std::runtime_error("no answer to '" + line + "'");
    json j = json::parse(*out, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("not JSON: " + *out);
    return j;
  }
  void ok(const std::string& line) {
    json j = cmd(line);
    EXPECT_EQ(j.value("ok", false), true) << line << " -> " << j.dump();
  }
  // Returns -1 when the answer has no effective_alpha, so a selector that finds nothing passes
  // neither the open nor the closed check.
  double alpha(const std::string& sel) { return cmd("get " + sel).value("effective_alpha", -1.0); }

  // Runs the cultivation timer out, takes the reply in and lets its floating lines fade, so
  // that every picture is taken at the same point of the game in every run and no reply
  // lands while a panel is open.
  void settle_cycle() {
    const json z = cmd("state")["zhuye"];
    // Without an armed timer the step below would send no request, and the wait for its reply
    // would be pointless.
    ASSERT_EQ(z["xiu_send"], true) << "the cultivation timer is not armed";
    // Steps exactly the rest of the 250 that make up a cycle: at an xiu_int of 180 that is 70. A
    // fraction is cut off before subtracting, so 180.6 also gives 70 and the step is never too
    // short.
    ok("step " + std::to_string(250 - static_cast<int>(z["xiu_int"].get<double>())));
    // The request is out; the reply arms the timer again.
    bool armed = false;
    // Asks first and pumps only while the timer is still unarmed, so the loop ends at the first
    // state that shows the reply.
    for (int i = 0; i < 600 && !(armed = cmd("state")["zhuye"]["xiu_send"] == true); ++i)
      ok("pump 50");
    ASSERT_TRUE(armed) << "no reply to the cultivation request";
    // Uses 200 of the new cycle's 250, which leaves room for the short step taken while a panel is
    // open.
    ok("step 200");
  }

  // Declared first so that it is destroyed last: members go in reverse order, so the client and
  // then the server are gone before the directory that holds their files.
  support::TempDir tmp_;
  fs::path server_log_;
  std::unique_ptr<support::Process> server_, client_;
  int port_ = 0;
};

TEST_F(Screenshots, EveryPanelLooksAsItsReference) {
  const bool update = std::getenv("XIUXIAN_UPDATE_SCREENSHOTS") != nullptr;
  ASSERT_EQ(cmd("scene")["scene"], "begin");
  ok("step 1");
  ASSERT_EQ(cmd("scene")["scene"], "zhuye");
  // Logged in and the login chain through.
  for (int i = 0; i < 300 && cmd("state")["zhuye"]["xiu_send"] != true; ++i) ok("pump 100");
  ok("pump 300");
  const fs::path failures = fs::current_path() / "screenshot-failures";
#if defined(__SANITIZE_THREAD__)
  // Every panel draws through the same threads; at TSan's pace a third of them is enough.
  constexpr size_t kEvery = 3;
#else
  constexpr size_t kEvery = 1;
#endif
  for (size_t i = 0; i < std::size(kPanels); ++i) {
    const Panel& p = kPanels[i];
    SCOPED_TRACE(p.name);
    settle_cycle();
    if (HasFatalFailure()) return;
    // A panel left out still has its cycle, so that each picture shows the same point of the
    // game (level, log lines) as in the full run.
    if (i % kEvery != 0) continue;
    for (const char* c : p.open) {
      ok(c);
      ok("pump 200");
    }
    // Long enough for any fade-in, short of the next cultivation request.
    ok("step 5");
    if (*p.shown) {
      EXPECT_EQ(alpha(p.shown), 1.0) << "did not open";
    }
    const fs::path shot = tmp_ / (std::string(p.name) + ".png");
    ok("screenshot " + shot.string());
    const fs::path ref = kReferences / (std::string(p.name) + ".png");
    if (update) {
      fs::create_directories(kReferences);
      fs::copy_file(shot, ref, fs::copy_options::overwrite_existing);
    } else {
      auto got = load_png(shot);
      auto want = load_png(ref);
      ASSERT_TRUE(got) << "no screenshot taken";
      if (!want) {
        ADD_FAILURE() << "no reference " << ref << ": run scripts/update-screenshots";
      } else if (got->w != want->w || got->h != want->h) {
        ADD_FAILURE() << "size " << got->w << "x" << got->h << ", reference " << want->w << "x"
                      << want->h;
      } else {
        const double d = difference(*got, *want);
        if (d > kAllowedFraction) {
          fs::create_directories(failures);
          fs::copy_file(shot, failures / shot.filename(), fs::copy_options::overwrite_existing);
          difference(*got, *want, failures / (std::string(p.name) + "-diff.png"));
          ADD_FAILURE() << 100 * d << "% of the pixels differ from " << ref << " (at most "
                        << 100 * kAllowedFraction << "% may); see " << failures;
        }
      }
    }
    for (const char* c : p.close) {
      ok(c);
      ok("pump 100");
    }
    if (*p.shown) {
      EXPECT_EQ(alpha(p.shown), 0.0) << "did not close";
    }
  }
  EXPECT_EQ(cmd("quit")["ok"], true);
}

}  // namespace
