/*
 * Drives a running game from text lines and answers each one with a line of JSON. handle() splits
 * off the command word and run() carries it out; a failure below them is thrown and becomes an
 * error answer. Commands that name a widget resolve it through select(), which returns the object
 * and, if asked for, one component. The second half turns raw bytes into lines: LineSplitter cuts
 * them, and either read_line_blocking() or the thread of StdinReader feeds it. That thread shares
 * its queue and end flag with the caller under one mutex.
 */
#include "engine/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>

#include "engine/group.h"
#include "engine/lookup.h"
#include "engine/prefs.h"
#include "engine/scroll_view.h"

namespace eng {

namespace {

using json = nlohmann::json;

// Derives from std::runtime_error so that the catch in handle() turns its text into the error
// answer.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& msg) {
  throw CommandError(msg);
}

// Floats as their shortest decimal text (0.3, not 0.30000001192092896).
json jf(float f) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(f)) return nullptr;
  char buf[32];
  // to_chars writes the fewest digits that read back as the same float, but no terminator, which
  // strtod needs. 0.3f gives "0.3" and then the double 0.3; a plain cast would carry the float's
  // rounding error into the answer.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
  *p = '\0';
  return std::strtod(buf, nullptr);
}

json jv(Vec3 v) {
  return json::array({jf(v.x), jf(v.y), jf(v.z)});
}
json jc(Color c) {
  return json::array({jf(c.r), jf(c.g), jf(c.b), jf(c.a)});
}

// A carriage return is removed only at the end, for input with CRLF line ends. The result points
// into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The first word and what follows it (leading blanks removed, the rest kept as typed).
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
  // This also drops blanks at the very end, so text typed with trailing blanks loses them unless
  // it is given as a JSON string.
  s = trim(s);
  size_t sp = s.find_first_of(" \t");
  if (sp == std::string_view::npos) return {s, {}};
  std::string_view rest = s.substr(sp);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  return {s.substr(0, sp), rest};
}

size_t parse_count(std::string_view t, std::string_view what, size_t max) {
  size_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops at the first character it can't use, so the end pointer must be compared too:
  // "12x" would otherwise pass as 12. A number too large for size_t sets ec.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v > max)
    fail(std::string(what) + " must be a whole number from 0 to " + std::to_string(max) +
         ", not '" + std::string(t) + "'");
  return v;
}

float parse_unit(std::string_view t) {
  float v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars accepts "nan" and "inf" as floats, hence the isfinite test.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v) || v < 0 ||
      v > 1)
    fail("the value must be a number from 0 to 1, not '" + std::string(t) + "'");
  return v;
}

void expect_no_more(std::string_view rest, std::string_view usage) {
  if (!trim(rest).empty()) fail("usage: " + std::string(usage));
}

// The order decides when an object has several components: a button with an image on the same
// object is reported as "button".
std::string_view primary_kind(const Object& o) {
  if (o.get<Button>()) return "button";
  if (o.get<ScrollBar>()) return "scrollbar";
  if (o.get<InputField>()) return "input";
  if (o.get<Text>()) return "text";
  if (o.get<Image>()) return "image";
  if (o.get<CanvasGroup>()) return "group";
  return "object";
}

// A widget that takes a drag or typing: active, its own flag on, every group above letting it.
void check_usable(const Object& o, bool own_interactable, std::string_view what) {
  // The first check that fails names the reason, so the widget's own state is reported ahead of
  // its groups'.
  if (!o.active_in_hierarchy()) fail(std::string(what) + " is not active");
  if (!own_interactable) fail(std::string(what) + " is not interactable");
  if (!effective_interactable(&o)) fail("widget or a parent group is not interactable");
  if (!effective_hit_testing(&o)) fail("widget or a parent group is not hit-testable");
}

// Used by help and by the name check in register_command. A new built-in must be added here as
// well, or a game could register the same name and its command would not be reached, since run()
// tries the built-ins first.
const char* const kCommands[] = {"step [N]",
                                 "pump [MS]",
                                 "tap SEL",
                                 "scroll SEL VALUE",
                                 "wheel SEL N",
                                 "type SEL TEXT",
                                 "get SEL",
                                 "state",
                                 "log",
                                 "sound",
                                 "prefs",
                                 "scene",
                                 "screenshot FILE",
                                 "frames",
                                 "key KEY",
                                 "help",
                                 "quit"};

}  // namespace

Console::Console(Runtime& runtime, Backend* backend) : rt_(runtime), backend_(backend) {
  log_handle_ = rt_.log().add_receiver(
      [this](const std::string& text, const std::string& trace, LogType type) {
        // Keeps the newest kMaxLogEntries entries and counts those pushed out, which the log
        // command reports as "dropped".
        if (log_.size() >= kMaxLogEntries) {
          log_.pop_front();
          ++log_dropped_;
        }
        log_.push_back({type, text, trace});
      });
}

Console::~Console() {
  // The receiver captured this console, so it must not stay registered after it. The runtime
  // therefore has to outlive the console.
  rt_.log().remove_receiver(log_handle_);
}

void Console::register_selector(std::string prefix, Selector s) {
  // Registering a prefix again replaces its selector. The built-in prefixes are matched earlier,
  // in select_base().
  selectors_.insert_or_assign(std::move(prefix), std::move(s));
}

void Console::register_command(std::string name, std::string usage, Command c) {
  for (const char* builtin : kCommands) {
    std::string_view b = builtin;
    // Compares only the first word of the usage: "step [N]" as "step". For "state" find gives
    // npos, and substr then takes it whole.
    if (b.substr(0, b.find(' ')) == name)
      throw std::logic_error("console command '" + name + "' is built in");
  }
  commands_.insert_or_assign(std::move(name), GameCommand{std::move(usage), std::move(c)});
}

std::string Console::overlong_answer() {
  return json{{"error", "line too long (at most " + std::to_string(kMaxLine) + " bytes)"}}.dump();
}

std::string Console::handle(std::string_view line) {
  json out;
  // Tested here too, because a caller may pass a line that did not come through a LineSplitter.
  if (line.size() > kMaxLine) return overlong_answer();
  try {
    auto [cmd, rest] = split_word(line);
    if (cmd.empty()) fail("empty command; try help");
    out = run(cmd, rest);
  } catch (const std::exception& e) {
    out = json{{"error", e.what()}};
  }
  // Widget texts are not guaranteed UTF-8; never let one break the answer.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Built-ins come first, then the game's commands. Each built-in checks its arguments before it
// acts, so a usage error leaves the game as it was.
json Console::run(std::string_view cmd, std::string_view rest) {
  if (cmd == "step") {
    auto [n_text, more] = split_word(rest);
    expect_no_more(more, "step [N]");
    // A bare "step" runs one step, while "step 0" runs none and still answers ok.
    size_t n = n_text.empty() ? 1 : parse_count(n_text, "N", 1000000);
    for (size_t i = 0; i < n; ++i) {
      rt_.step();
      // Called after every single step, not once for the batch.
      if (after_step) after_step();
    }
    return {{"ok", true}};
  }
  if (cmd == "pump") return pump(rest);
  if (cmd == "frames") {
    expect_no_more(rest, "frames");
    if (!frames) fail("no frame counts here");
    return frames();
  }
  if (cmd == "tap") {
    auto [sel, more] = split_word(rest);
    expect_no_more(more, "tap SEL");
    auto [o, c] = select(sel);
    // When a component was picked it must itself be the button: "/text:0" fails here instead of
    // falling back to a button on the same object.
    Button* b = c ? dynamic_cast<Button*>(c) : o->get<Button>();
    if (!b) fail(std::string(sel) + " has no button");
    std::string why;
    // Asked before the list is scrolled, so a refused tap leaves the view where it was.
    if (!can_tap(b->object(), &why)) fail(why);
    // A row scrolled out of its list is scrolled to first, as a player would.
    scroll_into_view(*b->object());
    rt_.tap(*b);
    return {{"ok", true}};
  }
  if (cmd == "key") {
    auto [name, more] = split_word(rest);
    expect_no_more(more, "key KEY");
    // As the window delivers it when no input field takes text.
    if (name != "escape") fail("usage: key escape");
    if (!rt_.scene()) fail("no scene");
    rt_.key(Key::escape);
    return {{"ok", true}};
  }
  if (cmd == "scroll") {
    auto [sel, more] = split_word(rest);
    auto [value_text, extra] = split_word(more);
    expect_no_more(extra, "scroll SEL VALUE");
    auto [o, c] = select(sel);
    auto* sb = o->get<ScrollBar>();
    if (!sb) fail(std::string(sel) + " has no scroll bar");
    float v = parse_unit(value_text);
    check_usable(*o, sb->interactable, "scroll bar");
    // set_value() runs the bar's listeners when the value changes, so game code executes inside
    // this guard.
    rt_.guard("scroll " + o->path(), [&] { sb->set_value(v); });
    // Read back instead of echoing v, since a listener may have set the bar again.
    return {{"ok", true}, {"value", jf(sb->value())}};
  }
  if (cmd == "wheel") {
    auto [sel, more] = split_word(rest);
    auto [n_text, extra] = split_word(more);
    expect_no_more(extra, "wheel SEL N");
    auto [o, c] = select(sel);
    Object* view = enclosing_view(o);
    if (!view) fail(std::string(sel) + " is in no scroll view");
    float n = 0;
    auto [p, ec] = std::from_chars(n_text.data(), n_text.data() + n_text.size(), n);
    // Fractions and negative notches are allowed; the whole word must be a number.
    if (n_text.empty() || ec != std::errc() || p != n_text.data() + n_text.size() ||
        !std::isfinite(n) || std::fabs(n) > 1000)
      fail("N must be a number of wheel notches from -1000 to 1000, not '" + std::string(n_text) +
           "'");
    // No flag of the view's own is consulted here, so true stands in for it and only activity and
    // the groups count.
    check_usable(*view, true, "scroll view");
    scroll_wheel(*view, n);
    return {{"ok", true}, {"offset", jf(scroll_offset(*view))}};
  }
  if (cmd == "type") {
    auto [sel, text] = split_word(rest);
    auto [o, c] = select(sel);
    auto* in = o->get<InputField>();
    if (!in) fail(std::string(sel) + " has no input field");
    std::string value(text);
    // Text is taken literally unless it starts with a quote; then it is read as a JSON string,
    // which can carry line breaks and blanks at the end. Parsing without exceptions yields a
    // discarded value on bad input, which is_string() rejects.
    if (!value.empty() && value.front() == '"') {
      json parsed = json::parse(value, nullptr, false);
      if (!parsed.is_string()) fail("TEXT starting with \" must be one JSON string");
      value = parsed.get<std::string>();
    }
    check_usable(*o, in->interactable, "input field");
    // Cuts the text to the field's character limit, so a later get may show less than was typed.
    in->set_text(std::move(value));
    return {{"ok", true}};
  }
  if (cmd == "get") {
    auto [sel, more] = split_word(rest);
    expect_no_more(more, "get SEL");
    auto [o, c] = select(sel);
    return describe(*o, c);
  }
  if (cmd == "state") {
    expect_no_more(rest, "state");
    if (state) return state();
    return {{"zhuye", json::object()}, {"globle", json::object()}};
  }
  if (cmd == "log") {
    expect_no_more(rest, "log");
    // Must come before the loop: the receiver fills log_ as entries are delivered.
    rt_.log().deliver_pending();
    json entries = json::array();
    for (auto& e : log_) {
      json j = {{"type", log_type_name(e.type)}, {"text", e.text}};
      if (!e.trace.empty()) j["trace"] = e.trace;
      entries.push_back(std::move(j));
    }
    json out = {{"entries", std::move(entries)}};
    if (log_dropped_) out["dropped"] = log_dropped_;
    // Reading empties the buffer, so an entry is reported once and "dropped" counts from the
    // previous log command.
    log_.clear();
    log_dropped_ = 0;
    return out;
  }
  if (cmd == "sound") {
    expect_no_more(rest, "sound");
    json sources = json::object();
    if (sound_sources)
      for (auto& [name, src] : sound_sources()) {
        if (!src) continue;
        // If two sources share a name, the later one replaces the earlier in the answer.
        sources[name] = {{"playing", src->is_playing()},
                         {"volume", jf(src->volume)},
                         {"loop", src->loop},
                         {"plays", src->play_count()}};
      }
    return {{"sources", std::move(sources)}};
  }
  if (cmd == "prefs") {
    expect_no_more(rest, "prefs");
    // Created as objects so that an empty set prints as {}; a default json value would print as
    // null.
    json floats = json::object(), texts = json::object();
    if (rt_.prefs) {
      for (auto& [k, v] : rt_.prefs->floats()) floats[k] = jf(v);
      for (auto& [k, v] : rt_.prefs->texts()) texts[k] = v;
    }
    return {{"floats", std::move(floats)}, {"texts", std::move(texts)}};
  }
  if (cmd == "scene") {
    expect_no_more(rest, "scene");
    if (!rt_.scene()) return {{"scene", nullptr}};
    return {{"scene", rt_.scene()->name}};
  }
  if (cmd == "screenshot") {
    // The whole remainder is the file name, so a path may contain blanks.
    std::string file(trim(rest));
    if (file.empty()) fail("usage: screenshot FILE");
    if (!rt_.scene()) fail("no scene to capture");
    if (!backend_) fail("no backend to draw with");
    try {
      backend_->screenshot(*rt_.scene(), file);
    } catch (const std::exception& e) {
      fail(std::string("screenshot failed: ") + e.what());
    }
    return {{"ok", true}, {"file", file}};
  }
  if (cmd == "help") {
    json list = json::array();
    for (const char* c : kCommands) list.push_back(c);
    for (auto& [name, c] : commands_) list.push_back(c.usage);
    return {{"commands", std::move(list)}};
  }
  if (cmd == "quit") {
    expect_no_more(rest, "quit");
    // Only sets a flag; the answer is returned as for other commands.
    quit_ = true;
    return {{"ok", true}};
  }
  if (auto it = commands_.find(cmd); it != commands_.end()) return it->second.run(rest);
  fail("unknown command '" + std::string(cmd) + "'; try help");
}

// Steps the game until nothing is pending and nothing has arrived for MS milliseconds. With no
// traffic and the default 200, at 50 steps a second, that is roughly ten steps, 20 ms apart.
json Console::pump(std::string_view rest) {
  using clock = std::chrono::steady_clock;
  auto [ms_text, more] = split_word(rest);
  expect_no_more(more, "pump [MS]");
  auto quiet = std::chrono::milliseconds(ms_text.empty() ? 200 : parse_count(ms_text, "MS", 30000));
  const auto start = clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  const auto step_time = std::chrono::milliseconds(1000 / Runtime::kStepsPerSecond);
  uint64_t received = inbound_received_count ? inbound_received_count() : 0;
  // Silence is measured from the command itself, so messages counted earlier do not shorten or
  // extend the wait.
  auto last_arrival = start;
  auto next_idle_step = start;
  size_t steps = 0;
  for (;;) {
    auto now = clock::now();
    if (inbound_received_count) {
      uint64_t r = inbound_received_count();
      if (r != received) {
        received = r;
        last_arrival = now;
      }
    }
    size_t pending = inbound_pending ? inbound_pending() : 0;
    // Both conditions are needed: a message may arrive and wait in the queue, or be consumed while
    // more are on their way. "pump 0" with an empty queue ends here without a step.
    if (pending == 0 && now - last_arrival >= quiet) break;
    // Tested after the quiet check, so "pump 30000" without traffic ends normally and not as timed
    // out. It also bounds a stream of messages that does not pause.
    if (now >= deadline) return {{"ok", true}, {"steps", steps}, {"timed_out", true}};
    // Queued messages are drained back to back; while waiting, time runs at the real rate.
    if (pending == 0) {
      std::this_thread::sleep_until(next_idle_step);
      // Counts on from now if the planned time has passed. After a second spent draining messages,
      // the next idle step is 20 ms away; otherwise some 50 overdue steps would run in a burst.
      next_idle_step = std::max(clock::now(), next_idle_step) + step_time;
    }
    rt_.step();
    if (after_step) after_step();
    ++steps;
  }
  return {{"ok", true}, {"steps", steps}};
}

// May return null for a widget that does not exist; select() turns that into the error. A form
// that is not understood fails here.
Object* Console::select_base(std::string_view sel) {
  if (!rt_.scene()) fail("no scene");
  Scene& sc = *rt_.scene();
  if (sel == "endbutton" || sel == "information") return sc.slots.get(sel, 0);
  size_t colon = sel.find(':');
  // Without a colon find gives npos, so the prefix is the whole selector and the argument stays
  // empty.
  std::string_view prefix = sel.substr(0, colon);
  std::string_view arg =
      colon == std::string_view::npos ? std::string_view{} : sel.substr(colon + 1);
  if (prefix == "name") {
    if (arg.empty()) fail("usage: name:PATH");
    return sc.root().find(arg);
  }
  static const char* const numbered[] = {"text",      "image", "button",   "button2",
                                         "scrollbar", "input", "container"};
  // A bare "text" has no slot number and is not matched here; it goes on to the registered
  // selectors.
  for (const char* k : numbered)
    if (prefix == k && colon != std::string_view::npos)
      return sc.slots.get(prefix, parse_count(arg, "the slot number", 1000000));
  if (auto it = selectors_.find(prefix); it != selectors_.end()) return it->second(arg);
  fail("unknown selector '" + std::string(sel) + "'");
}

std::pair<Object*, Component*> Console::select(std::string_view sel) {
  if (sel.empty()) fail("missing selector");
  // A trailing /kind:K picks a component below the widget.
  std::string_view base = sel, sub;
  // Only the last slash can start a component part, because a name path has slashes of its own.
  // "name:a/b/text:1" splits into "name:a/b" and "text:1"; "name:a/b" stays whole, since "b"
  // matches none of the kinds.
  if (size_t slash = sel.rfind('/'); slash != std::string_view::npos) {
    std::string_view tail = sel.substr(slash + 1);
    for (std::string_view k : {"text:", "image:", "button:", "animator:"})
      if (tail.starts_with(k)) {
        base = sel.substr(0, slash);
        sub = tail;
      }
  }
  Object* o = select_base(base);
  // An object already marked destroyed counts as missing.
  if (!o || o->destroyed()) fail("no widget at '" + std::string(base) + "'");
  if (sub.empty()) return {o, nullptr};
  size_t colon = sub.find(':');
  std::string_view kind = sub.substr(0, colon);
  size_t k = parse_count(sub.substr(colon + 1), "K", 1000000);
  Component* c = nullptr;
  if (kind == "text") c = child_component<Text>(o, k);
  if (kind == "image") c = child_component<Image>(o, k);
  if (kind == "button") c = child_component<Button>(o, k);
  if (kind == "animator") c = child_component<Animator>(o, k);
  if (!c)
    fail("no " + std::string(kind) + " " + std::to_string(k) + " in '" + std::string(base) + "'");
  // The object returned is the one that holds the component, which may lie below the widget named,
  // so callers check and describe that one.
  return {c->object(), c};
}

json Console::describe(Object& o, Component* c) {
  json j;
  j["kind"] = c ? c->kind() : primary_kind(o);
  j["name"] = o.name;
  // With a component picked, only it speaks for the widget; otherwise the object's own.
  auto pick = [&](auto* type_tag) -> decltype(type_tag) {
    using T = std::remove_pointer_t<decltype(type_tag)>;
    // Gives null for the kinds that were not picked, so their fields are left out of the answer.
    if (c) return dynamic_cast<T*>(c);
    return o.get<T>();
  };
  auto* text = pick(static_cast<Text*>(nullptr));
  auto* image = pick(static_cast<Image*>(nullptr));
  auto* button = pick(static_cast<Button*>(nullptr));
  auto* animator = pick(static_cast<Animator*>(nullptr));
  // The /kind:K form cannot pick these two, so they are described only when the widget is named as
  // a whole.
  auto* scroll = c ? nullptr : o.get<ScrollBar>();
  auto* input = c ? nullptr : o.get<InputField>();
  auto* group = o.get<CanvasGroup>();

  if (text)
    j["text"] = text->text;
  else if (input)
    j["text"] = input->text;
  if (input) j["placeholder"] = input->placeholder;
  // An object with both an image and a text reports the image's colour.
  if (image)
    j["color"] = jc(image->color);
  else if (text)
    j["color"] = jc(text->color);
  if (image) {
    j["sprite"] = image->sprite.empty() ? json(nullptr) : json(image->sprite);
    j["fill"] = jf(image->fill());
  }
  if (scroll) j["value"] = jf(scroll->value());
  if (!c && o.get<ScrollView>()) {
    j["offset"] = jf(scroll_offset(o));
    j["range"] = jf(scroll_range(o));
  }
  if (animator) {
    json params = json::object();
    for (auto& [k, v] : animator->params) params[k] = v;
    j["params"] = std::move(params);
  }
  if (group) j["alpha"] = jf(group->alpha);
  j["effective_alpha"] = jf(effective_alpha(&o));
  // Stays true for widgets without a flag of their own. If there are several, the input field's
  // wins over the scroll bar's, and that over the button's.
  bool own = true;
  if (button) own = button->interactable;
  if (scroll) own = scroll->interactable;
  if (input) own = input->interactable;
  j["interactable"] = own && effective_interactable(&o);
  j["hit_testing"] = effective_hit_testing(&o);
  j["active"] = o.active_in_hierarchy();
  j["position"] = jv(o.position);
  j["rotation"] = jv(o.rotation);
  j["scale"] = jv(o.scale);
  j["children"] = o.child_count();
  return j;
}

// --- Line input ----------------------------------------------------------------------------

void LineSplitter::feed(std::string_view bytes) {
  // Chunks may break anywhere: "ab" followed by "c\nd" makes the line "abc" ready and leaves "d"
  // in buf_ for the next call.
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view part = bytes.substr(0, nl);
    if (!discarding_) {
      buf_.append(part);
      // Once a line is over the limit its text is thrown away and the rest skipped up to the
      // newline, so an endless line does not pile up in memory. A carriage return at the end
      // counts towards the limit.
      if (buf_.size() > Console::kMaxLine) {
        discarding_ = true;
        buf_.clear();
        buf_.shrink_to_fit();
      }
    }
    if (nl == std::string_view::npos) return;
    bytes.remove_prefix(nl + 1);
    if (discarding_) {
      // An overlong line still yields one entry, without text but flagged, so the reader can
      // answer it in its turn.
      ready_.push_back({{}, true});
      discarding_ = false;
    } else {
      if (!buf_.empty() && buf_.back() == '\r') buf_.pop_back();
      ready_.push_back({std::move(buf_), false});
      // A moved-from string has an unspecified value, so it is cleared before the next line is
      // appended.
      buf_.clear();
    }
  }
}

std::optional<LineSplitter::Line> LineSplitter::next() {
  if (ready_.empty()) return std::nullopt;
  Line l = std::move(ready_.front());
  ready_.pop_front();
  return l;
}

// For the end of input: call it until it returns nothing. It hands out the ready lines first, then
// a last line that had no newline.
std::optional<LineSplitter::Line> LineSplitter::finish() {
  if (auto l = next()) return l;
  if (discarding_) {
    discarding_ = false;
    return Line{{}, true};
  }
  if (buf_.empty()) return std::nullopt;
  Line l{std::move(buf_), false};
  buf_.clear();
  return l;
}

// The caller must pass the same splitter each time, because one read may bring several lines and
// the surplus waits in it. End of input and a read error are treated alike: the remaining lines
// come out one per call, then nothing.
std::optional<LineSplitter::Line> read_line_blocking(int fd, LineSplitter& splitter) {
  char buf[4096];
  for (;;) {
    if (auto l = splitter.next()) return l;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return splitter.finish();
    splitter.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

// The thread enters loop() at once, so thread_ must be declared after the members that loop()
// uses.
StdinReader::StdinReader(int fd) : fd_(fd), thread_([this] { loop(); }) {}

StdinReader::~StdinReader() {
  // The thread sees this after its current poll, so the join can take about 100 ms.
  stop_ = true;
  thread_.join();
}

void StdinReader::loop() {
  LineSplitter splitter;
  char buf[4096];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 100);  // wakes now and then to notice stop_
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) continue;
    // A failed poll is handled like a failed read and ends the loop below.
    ssize_t n = r < 0 ? -1 : ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Taken only after the read, so a caller of poll() does not wait for input. The splitter
    // belongs to this thread alone.
    std::lock_guard lock(mutex_);
    if (n <= 0) {
      while (auto l = splitter.finish()) lines_.push_back(std::move(*l));
      // Set under the same lock that queues the last lines, so at_end() cannot report the end
      // before they are in the queue.
      eof_ = true;
      return;
    }
    splitter.feed(std::string_view(buf, static_cast<size_t>(n)));
    while (auto l = splitter.next()) lines_.push_back(std::move(*l));
  }
}

// Returns nothing when no line is queued, which does not mean the input has ended; at_end() tells
// the two apart.
std::optional<LineSplitter::Line> StdinReader::poll() {
  std::lock_guard lock(mutex_);
  if (lines_.empty()) return std::nullopt;
  auto l = std::move(lines_.front());
  lines_.pop_front();
  return l;
}

bool StdinReader::at_end() const {
  std::lock_guard lock(mutex_);
  // Lines read before the end must still be taken, so eof_ alone is not enough.
  return eof_ && lines_.empty();
}

}  // namespace eng
