/*
 * Connects the developer console to the running game: it exposes the state dump, the inbound queue
 * counters, the sound sources and a selector for created rows, and adds commands that play the
 * part of the login, compliance and ad services. A command's text is consumed from the left by the
 * word helpers, which shorten a shared view, so arguments must be read in the order they are
 * typed. The command then calls the scripted provider, which passes the outcome to the game's own
 * listeners. Bad input and a provider that isn't scripted are reported by throwing
 * std::runtime_error.
 */
#include "entry/console_hooks.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "battle/battle_board.h"
#include "core/state_dump.h"
#include "core/zhuye.h"
#include "engine/console.h"
#include "entry/scripted.h"

namespace {

// Maps a list's name to the live vector through a table of member pointers, so the table is built
// once and works with whichever controller is passed in. Returns null for an unknown name; a list
// added to the controller can't be selected until it has an entry here.
std::vector<eng::Object*>* row_list(zhuye& z, std::string_view name) {
  struct Entry {
    std::string_view name;
    std::vector<eng::Object*> zhuye::*list;
  };
  static const Entry lists[] = {
      {"texts_list", &zhuye::texts_list},
      {"xinxi_list", &zhuye::xinxi_list},
      {"list_button", &zhuye::list_button},
      {"list_button_lt", &zhuye::list_button_lt},
      {"list_Image_jj", &zhuye::list_Image_jj},
      {"list_Image_lmcy", &zhuye::list_Image_lmcy},
      {"list_Image_jineng", &zhuye::list_Image_jineng},
      {"list_Image_xmshangpin", &zhuye::list_Image_xmshangpin},
      {"list_Image_paihang", &zhuye::list_Image_paihang},
      {"list_Image_tunshiXz", &zhuye::list_Image_tunshiXz},
      {"list_Image_daolv", &zhuye::list_Image_daolv},
      {"list_Image_tunshiXq", &zhuye::list_Image_tunshiXq},
      {"list_Image_danyao", &zhuye::list_Image_danyao},
      {"list_Image_youjian", &zhuye::list_Image_youjian},
      {"list_Image_mjrooms", &zhuye::list_Image_mjrooms},
      {"list_Image_zengyi", &zhuye::list_Image_zengyi},
      {"list_Image_qiuyuan", &zhuye::list_Image_qiuyuan},
      {"list_Button_jiemian", &zhuye::list_Button_jiemian},
      {"list_Button_fabao", &zhuye::list_Button_fabao},
      {"list_Button_shangpin", &zhuye::list_Button_shangpin},
      {"list_Button_pifu", &zhuye::list_Button_pifu},
      {"list_Button_zs_jineng", &zhuye::list_Button_zs_jineng},
  };
  for (const Entry& e : lists)
    if (e.name == name) return &(z.*e.list);
  // The battle board's combatant panels, index = combatant number.
  if (name == "list_Image_ss")
    return battle::current() ? &battle::current()->list_Image_ss : nullptr;
  return nullptr;
}

// row:LIST:K — entry K of one of the controller's lists of created rows.
eng::Object* select_row(std::string_view arg) {
  // Looked up on each call, since the controller changes with the scene.
  zhuye* z = zhuye::current();
  if (!z) throw std::runtime_error("no main controller in this scene");
  const size_t colon = arg.find(':');
  if (colon == std::string_view::npos) throw std::runtime_error("usage: row:LIST:K");
  std::vector<eng::Object*>* list = row_list(*z, arg.substr(0, colon));
  if (!list) throw std::runtime_error("no row list named " + std::string(arg.substr(0, colon)));
  const std::string_view num = arg.substr(colon + 1);
  size_t k = 0;
  // Parsing into an unsigned type rejects "-1", and the end test rejects "2x". An empty index
  // fails as well.
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), k);
  if (ec != std::errc() || end != num.data() + num.size())
    throw std::runtime_error("row index is not a number: " + std::string(num));
  // An index past the end is no error: it gives null, as a row that doesn't exist at the moment.
  // For "list_button:2" the result is the third entry.
  return k < list->size() ? (*list)[k] : nullptr;
}

// --- Commands that complete the scripted providers' calls ---------------------------------

using json = nlohmann::json;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is stripped at the end alone, where a line ended by CR LF leaves one.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The next word of `rest`, which loses it.
std::string_view next_word(std::string_view& rest) {
  // Works on views into the command text without copying. From " error 7 bad net" it returns
  // "error" and leaves "7 bad net"; on an empty rest it returns an empty word, which callers treat
  // as a missing argument.
  rest = trim(rest);
  const size_t sp = rest.find_first_of(" \t");
  std::string_view w = rest.substr(0, sp);
  rest = sp == std::string_view::npos ? std::string_view{} : trim(rest.substr(sp));
  return w;
}

// What is left as one text: as typed, or one JSON string when it starts with '"'.
std::string text_rest(std::string_view rest) {
  rest = trim(rest);
  if (!rest.empty() && rest.front() == '"') {
    // With exceptions turned off, bad JSON gives a discarded value that isn't a string, so a
    // missing closing quote and text after it both end in the message below. The quoted form lets
    // a text keep outer spaces or hold line breaks.
    json parsed = json::parse(rest, nullptr, false);
    if (!parsed.is_string())
      throw std::runtime_error("a text starting with \" must be one JSON string");
    return parsed.get<std::string>();
  }
  return std::string(rest);
}

// Takes one word off `rest` and requires all of it to be the number: "12x", "+5" and 3000000000
// are refused. `what` names the argument in the error.
int32_t int_word(std::string_view& rest, std::string_view what) {
  const std::string_view w = next_word(rest);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (w.empty() || ec != std::errc() || end != w.data() + w.size())
    throw std::runtime_error(std::string(what) + " must be a 32-bit whole number, not '" +
                             std::string(w) + "'");
  return v;
}

// Same whole-word rule as int_word. from_chars also reads exponents, "inf" and "nan", and these
// are passed on.
float float_word(std::string_view& rest, std::string_view what) {
  const std::string_view w = next_word(rest);
  float v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (w.empty() || ec != std::errc() || end != w.data() + w.size())
    throw std::runtime_error(std::string(what) + " must be a number, not '" + std::string(w) + "'");
  return v;
}

// Accepts the exact lower-case words alone; "1" or "True" throws.
bool bool_word(std::string_view& rest, std::string_view what) {
  const std::string_view w = next_word(rest);
  if (w == "true") return true;
  if (w == "false") return false;
  throw std::runtime_error(std::string(what) + " must be true or false, not '" + std::string(w) +
                           "'");
}

// Called once a command has read its last argument, so surplus words raise the usage text instead
// of being ignored.
void no_more(std::string_view rest, std::string_view usage) {
  if (!trim(rest).empty()) throw std::runtime_error("usage: " + std::string(usage));
}

// Turns a failed dynamic_cast into an error that names the setting to change. A provider that is
// absent or of another kind arrives here as null.
template <class T>
T& scripted(T* p, std::string_view setting) {
  if (!p) throw std::runtime_error(std::string(setting) + " is not scripted");
  return *p;
}

entry::ScriptedLogin& scripted_login() {
  return scripted(dynamic_cast<entry::ScriptedLogin*>(entry::services().login.get()),
                  "login_provider");
}
// Names the login setting in its error, the same one as scripted_login().
entry::ScriptedCompliance& scripted_compliance() {
  return scripted(dynamic_cast<entry::ScriptedCompliance*>(entry::services().compliance.get()),
                  "login_provider");
}
entry::ScriptedAds& scripted_ads() {
  return scripted(dynamic_cast<entry::ScriptedAds*>(entry::services().ads.get()), "ad_provider");
}

const json kDone = {{"ok", true}};

constexpr const char* kLoginUsage = "login ok | login error CODE [MESSAGE] | login fail [MESSAGE]";
json login_command(std::string_view rest) {
  const std::string_view what = next_word(rest);
  // Fetched before the outcome word is checked, so without a scripted login the player of the
  // console learns that first, not the usage.
  entry::ScriptedLogin& login = scripted_login();
  if (what == "ok") {
    no_more(rest, kLoginUsage);
    login.complete_login({entry::LoginOutcome::Kind::success, 0, {}});
  } else if (what == "error") {
    // CODE is taken off `rest` in its own statement, which leaves just the message for text_rest.
    const int32_t code = int_word(rest, "CODE");
    login.complete_login({entry::LoginOutcome::Kind::service_error, code, text_rest(rest)});
  } else if (what == "fail") {
    login.complete_login({entry::LoginOutcome::Kind::other_error, 0, text_rest(rest)});
  } else {
    throw std::runtime_error(std::string("usage: ") + kLoginUsage);
  }
  return kDone;
}

constexpr const char* kProfileUsage = "profile ok OPENID | profile fail [MESSAGE]";
// Completes the request begin::login_done makes, so in the entry scene it follows a login outcome
// that goes on to the profile.
json profile_command(std::string_view rest) {
  const std::string_view what = next_word(rest);
  entry::ScriptedLogin& login = scripted_login();
  if (what == "ok") {
    // Taken as given, malformed or not: the entry scene is the one that checks it.
    login.complete_profile({true, text_rest(rest), {}});
  } else if (what == "fail") {
    login.complete_profile({false, {}, text_rest(rest)});
  } else {
    throw std::runtime_error(std::string("usage: ") + kProfileUsage);
  }
  return kDone;
}

constexpr const char* kComplianceUsage =
    "compliance CODE [AGE] | compliance age AGE | compliance error [MESSAGE]";
json compliance_command(std::string_view rest) {
  entry::ScriptedCompliance& kit = scripted_compliance();
  // The first word is read from a copy, because it may be a keyword or the code itself. For "500
  // 18" `what` is "500" while `rest` is still whole, so int_word can read 500 from it.
  std::string_view peek = rest;
  const std::string_view what = next_word(peek);
  if (what == "age") {
    kit.set_age_limit(int_word(peek, "AGE"));
    no_more(peek, kComplianceUsage);
  } else if (what == "error") {
    kit.deliver_error(text_rest(peek));
  } else {
    const int32_t code = int_word(rest, "CODE");
    if (!trim(rest).empty()) {
      const int32_t age = int_word(rest, "AGE");
      no_more(rest, kComplianceUsage);
      // The age is set before the result is delivered, since begin::compliance_result asks the kit
      // for the age limit while it handles code 500.
      kit.set_age_limit(age);
    }
    kit.deliver_result(code);
  }
  return kDone;
}

// The callbacks of an interaction listener, by the console's name for them.
std::function<void(entry::AdInteractionListener&)> interaction_call(std::string_view name,
                                                                    std::string_view rest) {
  using L = entry::AdInteractionListener;
  // Wraps a callback that takes no arguments. The references to name and rest are used during this
  // call alone; the function it returns holds just the member pointer, by value.
  auto plain = [&](void (L::*m)()) -> std::function<void(L&)> {
    no_more(rest, "ad [again] " + std::string(name));
    return [m](L& l) { (l.*m)(); };
  };
  if (name == "shown") return plain(&L::on_ad_show);
  if (name == "bar_click") return plain(&L::on_ad_video_bar_click);
  if (name == "closed") return plain(&L::on_ad_close);
  if (name == "skipped") return plain(&L::on_video_skip);
  if (name == "complete") return plain(&L::on_video_complete);
  if (name == "video_error") return plain(&L::on_video_error);
  // NAME is typed last because it is free text that may hold spaces, though on_reward_verify takes
  // it before the type. "true 10 2 0.5 gold coin" gives amount 10, type 2, propose 0.5 and name
  // "gold coin".
  if (name == "verify") {
    const bool verify = bool_word(rest, "VERIFY");
    const int32_t amount = int_word(rest, "AMOUNT");
    const int32_t type = int_word(rest, "TYPE");
    const float propose = float_word(rest, "PROPOSE");
    std::string reward_name = text_rest(rest);
    // Captures copies: the views into the command text may be gone by the time the function is
    // called.
    return [=](L& l) { l.on_reward_verify(verify, amount, reward_name, type, propose); };
  }
  if (name == "arrived") {
    const bool valid = bool_word(rest, "VALID");
    const int32_t type = int_word(rest, "TYPE");
    // Stays without a value when nothing is typed, so a listener can be given absent extra info; a
    // quoted text with nothing in it counts as present.
    std::optional<std::string> extra;
    if (!trim(rest).empty()) extra = text_rest(rest);
    return [=](L& l) { l.on_reward_arrived(valid, type, extra); };
  }
  // An empty function tells ad_command that the name is unknown, and it answers with the usage.
  return nullptr;
}

constexpr const char* kAdUsage =
    "ad init true|false [MESSAGE] | ad loaded | ad express | ad error CODE [MESSAGE] | "
    "ad cached | ad cached_ad | ad [again] shown|bar_click|closed|skipped|complete|video_error | "
    "ad [again] verify VERIFY AMOUNT TYPE PROPOSE [NAME] | ad [again] arrived VALID TYPE [EXTRA] | "
    "ad download idle|active|paused|failed|finished|installed | ad off_main ...";
json ad_command(std::string_view rest) {
  entry::ScriptedAds& ads = scripted_ads();
  std::string_view what = next_word(rest);
  // The destructor clears the flag on every way out, including a throw from a bad argument, so a
  // failed off_main command can't leave later ones reporting from another thread.
  struct OffMain {
    entry::ScriptedAds& ads;
    ~OffMain() { ads.set_off_main_thread(false); }
  } off_main{ads};
  if (what == "off_main") {
    ads.set_off_main_thread(true);
    // Reads the real subcommand after the prefix: "off_main loaded" goes on as "loaded" with the
    // flag set.
    what = next_word(rest);
  }
  auto usage = [] { return std::runtime_error(std::string("usage: ") + kAdUsage); };
  if (what == "init") {
    // Read in a separate statement because bool_word shortens `rest`. C++ doesn't fix the order of
    // function arguments, so inside the call text_rest might see the flag as part of the message.
    const bool ok = bool_word(rest, "the success flag");
    ads.complete_init(ok, text_rest(rest));
  } else if (what == "loaded" || what == "express") {
    no_more(rest, kAdUsage);
    ads.load_succeeds(what == "express");
  } else if (what == "error") {
    const int32_t code = int_word(rest, "CODE");
    ads.load_error(code, text_rest(rest));
  } else if (what == "cached" || what == "cached_ad") {
    no_more(rest, kAdUsage);
    ads.video_cached(what == "cached_ad");
  } else if (what == "download") {
    using D = entry::AdDownloadListener;
    const std::string_view state = next_word(rest);
    no_more(rest, kAdUsage);
    static const std::pair<std::string_view, void (D::*)()> states[] = {
        {"idle", &D::on_idle},
        {"active", &D::on_download_active},
        {"paused", &D::on_download_paused},
        {"failed", &D::on_download_failed},
        {"finished", &D::on_download_finished},
        {"installed", &D::on_installed}};
    // Stays null for a state missing from the table, which leads to the usage error before the
    // provider is called.
    void (D::*m)() = nullptr;
    for (auto& [n, f] : states)
      if (n == state) m = f;
    if (!m) throw usage();
    ads.download([m](D& l) { (l.*m)(); });
  } else {
    // Other words are taken as interaction callbacks of the main ad. "again closed" switches to
    // the second listener and moves on to "closed"; "closed" alone stays with the first.
    auto which = entry::ScriptedAds::Listener::main;
    std::string_view name = what;
    if (name == "again") {
      which = entry::ScriptedAds::Listener::again;
      name = next_word(rest);
    }
    // Arguments are parsed here, before the provider is involved, so a malformed command reaches
    // no listener.
    auto call = interaction_call(name, rest);
    if (!call) throw usage();
    ads.interaction(which, call);
  }
  return kDone;
}

// Uses plain casts in place of scripted(), so a provider that isn't scripted is listed as "none"
// and the others are still shown.
json services_command(std::string_view rest) {
  no_more(rest, "services");
  json out;
  entry::Services& s = entry::services();
  auto* login = dynamic_cast<entry::ScriptedLogin*>(s.login.get());
  auto* kit = dynamic_cast<entry::ScriptedCompliance*>(s.compliance.get());
  auto* ads = dynamic_cast<entry::ScriptedAds*>(s.ads.get());
  out["login"] = login ? login->status() : json("none");
  out["compliance"] = kit ? kit->status() : json("none");
  out["ads"] = ads ? ads->status() : json("none");
  return out;
}

}  // namespace

// The hooks look up the current controller when they run and capture nothing, so installing them
// once serves later scenes too. With no controller the counters read 0 and the sound list is
// empty.
void install_console_hooks(eng::Console& console) {
  console.state = [] { return dump_state(zhuye::current()); };
  console.inbound_pending = []() -> size_t {
    zhuye* z = zhuye::current();
    return z ? z->link.message.size() : 0;
  };
  // A running total of messages pushed, unlike inbound_pending above, which gives the number still
  // in the queue.
  console.inbound_received_count = []() -> uint64_t {
    zhuye* z = zhuye::current();
    return z ? z->link.message.pushed_total() : 0;
  };
  console.sound_sources = [] {
    std::vector<std::pair<std::string, eng::AudioSource*>> out;
    if (zhuye* z = zhuye::current()) {
      // The first pair is spelled out to fix the element type for the braced ones after it.
      // Sources that are null are left out, so the console receives usable pointers.
      for (auto [name, src] : {std::pair{"music", z->music},
                               {"huo", z->huo},
                               {"chengg", z->chengg},
                               {"shengji", z->shengji},
                               {"shandian", z->shandian},
                               {"zhuti2", z->zhuti2},
                               {"atk", z->atk},
                               {"rehp", z->rehp}})
        if (src) out.emplace_back(name, src);
    }
    return out;
  };
  // Registers the selector and the commands under the words typed in the console; each usage text
  // is the same constant its handler throws, so help and errors agree.
  console.register_selector("row", select_row);
  console.register_command("login", kLoginUsage, login_command);
  console.register_command("profile", kProfileUsage, profile_command);
  console.register_command("compliance", kComplianceUsage, compliance_command);
  console.register_command("ad", kAdUsage, ad_command);
  console.register_command("services", "services", services_command);
}
