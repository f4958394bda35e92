/*
 * Runs the main scene's controller. awake binds widgets and sounds from the scene's slots and
 * configures the link; start then connects, fills the catalogues and restores the volumes. After
 * that fixed_step drives everything: it tends the connection, runs the feature hooks, hands at
 * most one inbound message to its handler through fenxi_get, and advances the cultivation timer.
 * Outgoing requests pass through SendMessage, which tells the player about a dead link unless the
 * step itself was sending. Slots missing from the scene stay null in the widget arrays, and the
 * numbered accessors throw when one is used.
 */
#include "core/zhuye.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/dispatch.h"
#include "core/game_config.h"
#include "core/hooks.h"
#include "core/panels.h"
#include "data/formulas.h"
#include "engine/lookup.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "engine/trace.h"
#include "gamedata/visible_text.h"
#include "net/request.h"

namespace {
// Set by awake and cleared by the destructor; not an owning pointer.
zhuye* g_current = nullptr;

// Asks the player to send the author a screenshot. handler puts the stack trace before it and the
// configured contact after it.
constexpr const char* kErrorPlea = "兄弟出错了,烦请您截个图,向作者反馈一下.";

// Keeps slot numbers as indexes: a slot that is empty or lacks the component leaves a null at its
// place, so later entries do not shift.
template <class T>
std::vector<T*> components_of(const eng::Slots& slots, std::string_view kind) {
  std::vector<T*> out(slots.size(kind), nullptr);
  for (size_t i = 0; i < out.size(); ++i)
    if (eng::Object* o = slots.get(kind, i)) out[i] = o->get<T>();
  return out;
}

std::vector<eng::Object*> objects_of(const eng::Slots& slots, std::string_view kind) {
  std::vector<eng::Object*> out(slots.size(kind), nullptr);
  for (size_t i = 0; i < out.size(); ++i) out[i] = slots.get(kind, i);
  return out;
}

// Turns a gap in the scene into an error that names it: asking for image 40 of 38 throws "image
// slot 40 is missing". Null entries and indexes past the end are treated alike.
template <class T>
T& slot_at(const std::vector<T*>& v, size_t n, const char* what) {
  if (n >= v.size() || !v[n])
    throw std::out_of_range(std::string(what) + " slot " + std::to_string(n) + " is missing");
  return *v[n];
}
}  // namespace

zhuye::zhuye() = default;

// The log receiver captures this, so it has to go before the object does. Runtime::current is
// tested directly because runtime() throws when there is none, and an exception leaving a
// destructor ends the program.
zhuye::~zhuye() {
  if (log_receiver_) {
    if (auto* rt = eng::Runtime::current()) rt->log().remove_receiver(log_receiver_);
  }
  // A newer controller may already have taken the place in its awake; then it must stay.
  if (g_current == this) g_current = nullptr;
}

std::unique_ptr<eng::Component> zhuye::clone() const {
  throw std::logic_error("the main controller cannot be copied");
}

zhuye* zhuye::current() {
  return g_current;
}

eng::Runtime& zhuye::runtime() const {
  auto* rt = eng::Runtime::current();
  if (!rt) throw std::logic_error("no runtime");
  return *rt;
}

eng::Image& zhuye::image(size_t n) const {
  return slot_at(arry_image, n, "image");
}
eng::Text& zhuye::text(size_t n) const {
  return slot_at(arry_text, n, "text");
}
eng::Object& zhuye::button(size_t n) const {
  return slot_at(arry_button, n, "arry_button");
}
eng::Object& zhuye::button2(size_t n) const {
  return slot_at(arry_button2, n, "arry_button2");
}
eng::ScrollBar& zhuye::scrollbar(size_t n) const {
  return slot_at(arry_scrollbar, n, "scroll bar");
}
eng::InputField& zhuye::input(size_t n) const {
  return slot_at(arry_input, n, "input field");
}
eng::Object& zhuye::container(size_t n) const {
  return slot_at(fuqinC, n, "container");
}

void zhuye::play(eng::AudioSource* s) {
  if (s) s->play();
}
void zhuye::stop(eng::AudioSource* s) {
  if (s) s->stop();
}

// automatic_ is true while fixed_step runs, so a timed request that finds the link down fails
// quietly, while a tap gets the offline notice.
bool zhuye::SendMessage(const std::string& text) {
  if (link.SendMessage(text)) return true;
  if (!automatic_) xinxi_dis(kOffline);
  return false;
}

// The password and id are read at the time of the call, so a request built after login carries the
// values then in force.
bool zhuye::send_request(std::string_view keyword,
                         std::initializer_list<std::string_view> own_fields) {
  return SendMessage(net::request(keyword, own_fields, globle::password, globle::id));
}

// Without a scene it returns early, leaving the pointers null and the arrays empty; the numbered
// accessors then throw.
void zhuye::assign_slots() {
  eng::Runtime& rt = runtime();
  eng::Scene* scene = rt.scene();
  if (!scene) return;
  const eng::Slots& s = scene->slots;
  endbutton = s.get("endbutton");
  if (eng::Object* o = s.get("lianjie")) lianjie = o->get<eng::Text>();
  information = s.get("information");
  arry_image = components_of<eng::Image>(s, "image");
  arry_text = components_of<eng::Text>(s, "text");
  arry_button = objects_of(s, "button");
  arry_button2 = objects_of(s, "button2");
  arry_scrollbar = components_of<eng::ScrollBar>(s, "scrollbar");
  arry_input = components_of<eng::InputField>(s, "input");
  fuqinC = objects_of(s, "container");
  auto audio = [&](const char* name) -> eng::AudioSource* {
    eng::Object* o = s.get(name);
    return o ? o->get<eng::AudioSource>() : nullptr;
  };
  music = audio("music");
  huo = audio("huo");
  chengg = audio("chengg");
  shengji = audio("shengji");
  shandian = audio("shandian");
  zhuti2 = audio("zhuti2");
  atk = audio("atk");
  rehp = audio("rehp");
}

// The link is configured here because start opens the connection. The link's callbacks read the
// globals when called, so they see a login that happens later.
void zhuye::awake() {
  g_current = this;
  eng::Runtime& rt = runtime();
  assign_slots();
  link.ipaddress = game_config().server_address;
  link.port = game_config().server_port;
  link.tls = game_config().server_tls;
  link.tls_ca = game_config().server_tls_ca;
  link.tapid = [] { return globle::tapid; };
  // The login reply sets the credential: until it has come, the server must see "login".
  link.logged_in = [] { return !globle::password.empty(); };
  link.on_warning = [&rt](std::string w) { rt.log().warning(std::move(w)); };
  // The credential never reaches a log line or the error panel.
  rt.log().set_redactor([](std::string s) {
    const std::string& secret = globle::password;
    if (secret.empty()) return s;
    // Searching resumes behind the three asterisks just written. With secret "ab", "xabyab"
    // becomes "x***yab", then "x***y***". Resuming at p instead would never end for a secret made
    // of asterisks.
    for (size_t p = s.find(secret); p != std::string::npos; p = s.find(secret, p + 3))
      s.replace(p, secret.size(), "***");
    return s;
  });
  // 1. the log hook; 2. the main thread's identifier.
  log_receiver_ = rt.log().add_receiver([this](const std::string& text, const std::string& trace,
                                               eng::LogType type) { handler(text, trace, type); });
  mainThreadId = rt.main_thread_id();
  // A tap on the error panel hides it again, so play can go on after reading it.
  if (endbutton)
    if (auto* b = endbutton->get<eng::Button>())
      b->add_listener([this] { Veil_dis(endbutton, 0); });
}

// Only exceptions open the panel; other log types are ignored. The panel opens even when it has no
// child text to fill.
void zhuye::handler(const std::string& /*logstring*/, const std::string& stackTrace,
                    eng::LogType type) {
  if (type != eng::LogType::Exception || !endbutton) return;
  if (eng::Text* t = eng::child_text(endbutton, 0))
    t->text = stackTrace + "\n " + kErrorPlea + game_config().contact;
  Veil_dis(endbutton, 1);
}

void zhuye::callbackmethod(bool success, const std::string& message) {
  runtime().log().debug("`````````````````初始化``````" + std::string(success ? "True" : "False") +
                        "-----" + message);
}

void zhuye::start() {
  eng::Runtime& rt = runtime();
  // 1. Never sleep; keep running in the background.
  rt.screen_never_sleeps = true;
  rt.run_in_background = true;
  // 2. The platform services (advertising).
  hooks::run(hooks::Point::start_services, *this);
  // 3. Connect and log in, in the background: the fixed step takes the outcome, and retries
  // with back-off while the server cannot be reached.
  ConnectToServer();
  show_connection_state();
  // 4. Catalogues, once per process.
  if (globle::wupin_gouzao_sz.empty()) globle::chushihua_wupin();
  if (globle::jineng_gouzao_sz.empty()) globle::chushihua_jineng();
  if (globle::shangpin_gouzao_sz.empty()) globle::chushihua_xmshangdian();
  if (globle::danyao_gouzao_sz.empty()) globle::chushihua_danyao();
  if (globle::xianlv_gouzao_sz.empty()) globle::chushihua_xianlv();
  if (globle::shangdian_gouzao_sz.empty()) globle::chushihua_hdshangdian();
  // 5. Controls.
  hooks::run(hooks::Point::start_controls, *this);
  // 6. Volume bars.
  scrollbar(2).add_listener([this](float v) { zhujiemianValueChanged(v); });
  scrollbar(3).add_listener([this](float v) { battleValueChanged(v); });
  scrollbar(4).add_listener([this](float v) { anniuValueChanged(v); });
  // 7. Stored volumes.
  restore_volumes();
}

void zhuye::restore_volumes() {
  eng::Runtime& rt = runtime();
  eng::Prefs* p = rt.prefs;
  // False without a preference store, which is what makes the uses of p below valid.
  auto has = [p](const char* k) { return p && p->has_key(k); };
  if (has("soundZ"))
    scrollbar(2).set_value(p->get_float("soundZ"));
  else
    rt.log().debug("没找到");
  if (has("soundB")) {
    // The source is set first and the bar then takes the value read back from it, so the two
    // agree. Without the source the bar still shows the stored value.
    float v = p->get_float("soundB");
    if (zhuti2) zhuti2->volume = v;
    scrollbar(3).set_value(zhuti2 ? zhuti2->volume : v);
  } else {
    rt.log().debug("没找到");
  }
  if (has("soundA")) {
    float v = p->get_float("soundA");
    for (auto* s : {music, huo, shengji, shandian, chengg, atk, rehp})
      if (s) s->volume = v;
    scrollbar(4).set_value(music ? music->volume : v);
  } else {
    rt.log().debug("没找到");
  }
}

namespace {
// Saves on every change. Without a runtime or preference store nothing is kept, but the callers
// still apply the volume.
void store_volume(const char* key, float value) {
  auto* rt = eng::Runtime::current();
  if (!rt || !rt->prefs) return;
  rt->prefs->set_float(key, value);
  rt->prefs->save();
}
}  // namespace

void zhuye::zhujiemianValueChanged(float value) {
  store_volume("soundZ", value);
}

void zhuye::battleValueChanged(float value) {
  store_volume("soundB", value);
  if (zhuti2) zhuti2->volume = value;
}

void zhuye::anniuValueChanged(float value) {
  store_volume("soundA", value);
  for (auto* s : {music, huo, shengji, shandian, chengg, atk, rehp})
    if (s) s->volume = value;
}

namespace {
constexpr uint64_t kFirstRetrySteps = eng::Runtime::kStepsPerSecond;         // about 1 s
constexpr uint64_t kLongestRetrySteps = 30 * eng::Runtime::kStepsPerSecond;  // 30 s
}  // namespace

// Called once per step. The outcome is polled before the reconnection test, so a failure sets its
// waiting time first; in the other order the next attempt would start at once, on the old
// deadline.
void zhuye::tend_link() {
  eng::Runtime& rt = runtime();
  // Uses failures_ before raising it, so the first failure waits about 1 s, the second about 2 s.
  // Returns the wait in seconds for the log line.
  auto schedule = [&] {
    const int spread = static_cast<int>(retry_base_steps(failures_) / 5);
    const uint64_t delay = retry_delay_steps(failures_, rt.random_int(-spread, spread + 1));
    ++failures_;
    retry_at_step_ = steps_ + delay;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(delay) / eng::Runtime::kStepsPerSecond);
    return std::string(seconds);
  };
  switch (link.poll()) {
    case net::Link::Event::Connected:
      rt.log().info("connected to " + link.endpoint());
      // Remembers the message count at connection. If it is 12 here, failures_ returns to 0 only
      // when the count reaches 13; a connection lost before that continues the back-off where it
      // stood.
      pushed_at_connect_ = link.message.pushed_total();
      break;
    case net::Link::Event::Failed:
      rt.log().info(link.last_error() + "; next attempt in " + schedule() + " s");
      break;
    case net::Link::Event::Lost:
      rt.log().info(link.last_error() + "; reconnecting in " + schedule() + " s");
      break;
    case net::Link::Event::None:
      break;
  }
  // Back-off starts over only once a connection has carried traffic: a server that accepts
  // and hangs up at once is not hammered.
  if (failures_ > 0 && link.connected() && link.message.pushed_total() > pushed_at_connect_)
    failures_ = 0;
  if (!link.connected() && !link.connecting() && steps_ >= retry_at_step_) link.reconnect();
  show_connection_state();
}

// Doubles with each failure: 1, 2, 4, 8 and 16 s for 0 to 4 failures, then 30 s, since 32 s
// exceeds the cap. Clamping the exponent to 0..10 keeps the shift valid for negative or very large
// counts.
uint64_t zhuye::retry_base_steps(int failures) {
  return std::min(kLongestRetrySteps, kFirstRetrySteps << std::clamp(failures, 0, 10));
}

uint64_t zhuye::retry_delay_steps(int failures, int jitter) {
  // Jitter of a fifth either way, so clients cut off together do not return together; never
  // past the longest wait, however it falls.
  const auto base = static_cast<int64_t>(retry_base_steps(failures));
  // For 2 failures the base is 4 s and the spread 0.8 s, giving 3.2 to 4.8 s. From 5 failures on
  // the result lies between 24 and 30 s, as the final clamp cuts the upper half. Signed arithmetic
  // is needed because the jitter may be negative.
  const int64_t spread = base / 5;
  const int64_t d = base + std::clamp<int64_t>(jitter, -spread, spread);
  return static_cast<uint64_t>(std::clamp<int64_t>(d, 1, kLongestRetrySteps));
}

// Leaves failures_ alone, so if this attempt fails too, the next wait is as long as it would have
// been without the tap.
void zhuye::retry_now() {
  if (link.connected() || link.connecting()) return;
  runtime().log().info("reconnecting now (tapped)");
  retry_at_step_ = steps_;
  link.reconnect();
}

// Runs every step, so the text and the strip are written only when they differ from what is
// wanted. A strip without a parent or group still gets its text.
void zhuye::show_connection_state() {
  if (!lianjie) return;
  const bool offline = !link.connected();
  const char* want = !offline ? "" : link.tls_refused() ? kTlsRefused : kConnecting;
  if (lianjie->text != want) lianjie->text = want;
  if (eng::Object* strip = lianjie->object()->parent())
    if (auto* g = strip->get<eng::CanvasGroup>(); g && (g->alpha > 0) != offline)
      set_shown(*g, offline);
}

void zhuye::key_pressed(eng::Key key) {
  if (key == eng::Key::escape) hooks::run(hooks::Point::escape, *this);
}

void zhuye::fixed_step() {
  ++steps_;
  // Everything this step sends is the game's own doing, not a request of the player.
  automatic_ = true;
  // Clears the flag on every way out, exceptions included. If it stayed set after a throw,
  // requests the player makes between steps would get no offline notice.
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{automatic_};
  tend_link();
  // 1, 2. The features' per-step work: the furnace bar, the secret-realm continuation.
  hooks::run(hooks::Point::fixed_step, *this);
  // 3. Bar 37.
  if (image(37).fill() >= 1) {
    fabao_jc = 0;
    image(37).set_fill(0);
  }
  // 4. One inbound message.
  std::string msg;
  // One message per step; the rest wait in the queue for later steps.
  if (link.message.take_first(msg)) fenxi_get(std::move(msg));
  // The layers' work on what the message did (the feedback lines' places).
  hooks::run(hooks::Point::after_message, *this);
  // Cleared only after the hook, so the hook sees lines begun by this step's message as well as by
  // taps since the last step.
  line_started = false;
  // 5. Cultivation timer.
  if (xiu_send) {
    xiu_int += 1;
    image(0).set_fill(xiu_int / 250);
    image(37).set_fill(xiu_int / 250);
  }
  // 6. The cultivation request, 250 steps after arming.
  if (xiu_int >= 250) {
    xiu_int = 0;
    // Disarmed before sending, so one arming leads to one request; the timer stays idle until
    // xiu_send is set again.
    xiu_send = false;
    send_request("xiulian", {""});
  }
}

namespace {
// Names the message in the trace when its handler fails; builds nothing otherwise.
struct HandlerFrame {
  const data::Fields& f;
  // The destructor compares against this count instead of testing for more than zero, so a frame
  // created while another exception is already unwinding does not report a handler that succeeded.
  int uncaught = std::uncaught_exceptions();
  ~HandlerFrame() {
    if (std::uncaught_exceptions() > uncaught)
      eng::note_unwinding("fenxi_get \"" + std::string(f.keyword()) + "\" (" +
                          std::to_string(f.size()) + " fields)");
  }
};
}  // namespace

// Messages with an unknown keyword are dropped silently, as are two kinds that arrive with too few
// fields. An exception from a handler passes on to the caller after the frame has noted which
// message it was.
void zhuye::fenxi_get(std::string str) {
  // Every text shown comes through here, other players' names and words among them: nothing
  // one player chose may reverse or hide what is drawn on another's screen.
  gamedata::drop_format_chars(str);
  data::Fields f(std::move(str));
  const std::string_view kw = f.keyword();
  const dispatch::Handler* h = dispatch::find(kw);
  if (!h) return;
  if (kw == "getpifu" && f.size() < 3) return;
  if (kw == "ss_rep" && f.size() < 2) return;
  // Declared after f, so it is destroyed first and can still read the fields while unwinding.
  HandlerFrame frame{f};
  (*h)(*this, f);
}

int64_t zhuye::need_jy(int32_t jingjie) {
  return data::need_jy(jingjie);
}
int32_t zhuye::qixueneed_fabao(int32_t jingjie) {
  return data::qixueneed_fabao(jingjie);
}
std::string zhuye::return_str(int32_t sz) {
  return data::return_str(sz);
}

// The flag is set even when show_line makes str wait or finds it already showing. Both line
// functions copy the same template, text 2; they differ in pool and container.
void zhuye::xinxi_dis(std::string_view str) {
  line_started = true;
  show_line(xinxi_list, *text(2).object(), container(2), str);
}

void zhuye::text_dis_f(std::string_view str) {
  line_started = true;
  show_line(texts_list, *text(2).object(), container(0), str);
}
