#pragma once

// The automation console: one command per line in, exactly one line of JSON out. Scripts,
// bots, bug reports and the end-to-end tests drive the client through it. Commands:
//
//   step [N]             N fixed steps, each followed by a 20 ms frame     {"ok":true}
//   pump [MS]            steps until the inbound queue is empty and nothing arrived for MS ms
//                        (default 200, at most 30 s)                       {"ok":true,"steps":n}
//   tap SEL              taps a button as a pointer would
//   scroll SEL VALUE     moves a scroll bar (0..1) as a drag would
//   type SEL TEXT        sets an input field's text (the rest of the line, or a JSON string)
//   get SEL              the widget's properties
//   state | log | sound | prefs | scene | help
//   screenshot FILE      a PNG of the current frame
//   key escape           the Escape key, as the window delivers it to the game
//   quit
//
// Selectors: text:N image:N button:N button2:N scrollbar:N input:N container:N (scene slots),
// endbutton, information, name:PATH (from the canvas), and game-registered prefixes; each may
// end in /text:K, /image:K, /button:K or /animator:K (the K-th such component, counted from
// the widget's own component depth-first). Errors answer {"error":"..."} and change nothing.
// The game may add commands of its own (register_command); help lists them after these.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/backend.h"
#include "engine/runtime.h"

namespace eng {

class Console {
 public:
  // Longest command line accepted; longer lines are answered with an error.
  static constexpr size_t kMaxLine = 64 * 1024;
  static constexpr size_t kMaxLogEntries = 10000;

  explicit Console(Runtime& runtime, Backend* backend = nullptr);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Handles one command line (without its line feed); returns one JSON line (without one).
  std::string handle(std::string_view line);
  // The answer to a line that was longer than kMaxLine.
  static std::string overlong_answer();
  bool quit_requested() const { return quit_; }

  void set_backend(Backend* b) { backend_ = b; }

  using Selector = std::function<Object*(std::string_view arg)>;
  // "row" answers "row:LIST:K" with arg "LIST:K"; "board" answers "board" with arg "".
  void register_selector(std::string prefix, Selector s);

  // A game command: gets the rest of the line and answers one JSON value; an exception
  // answers {"error":...}. `usage` is listed by help. Built-in commands cannot be replaced.
  using Command = std::function<nlohmann::json(std::string_view rest)>;
  void register_command(std::string name, std::string usage, Command c);

  // Game hooks; each may stay empty.
  std::function<size_t()> inbound_pending;
  std::function<uint64_t()> inbound_received_count;
  std::function<nlohmann::json()> state;
  std::function<std::vector<std::pair<std::string, AudioSource*>>()> sound_sources;
  // The application's: runs after every step the console makes (headless frames are judged
  // for drawing there), and answers "frames".
  std::function<void()> after_step;
  std::function<nlohmann::json()> frames;

 private:
  nlohmann::json run(std::string_view cmd, std::string_view rest);
  nlohmann::json pump(std::string_view rest);
  nlohmann::json describe(Object& o, Component* c);
  // The object a selector names and, for a /kind:K suffix, that component. Throws on failure.
  std::pair<Object*, Component*> select(std::string_view sel);
  Object* select_base(std::string_view sel);

  Runtime& rt_;
  Backend* backend_;
  bool quit_ = false;
  int log_handle_ = 0;
  std::deque<LogEntry> log_;
  uint64_t log_dropped_ = 0;
  std::map<std::string, Selector, std::less<>> selectors_;
  struct GameCommand {
    std::string usage;
    Command run;
  };
  std::map<std::string, GameCommand, std::less<>> commands_;
};

// Splits a byte stream into lines of at most Console::kMaxLine bytes; a longer line is
// returned once as overlong (its bytes discarded) so memory stays bounded.
class LineSplitter {
 public:
  struct Line {
    std::string text;
    bool overlong = false;
  };
  void feed(std::string_view bytes);
  std::optional<Line> next();
  // At end of input: the unterminated last line, if any.
  std::optional<Line> finish();

 private:
  std::string buf_;
  bool discarding_ = false;
  std::deque<Line> ready_;
};

// Reads stdin on its own thread (windowed mode), handing whole lines to the main thread
// through poll().
class StdinReader {
 public:
  explicit StdinReader(int fd = 0);
  ~StdinReader();
  StdinReader(const StdinReader&) = delete;
  StdinReader& operator=(const StdinReader&) = delete;
  std::optional<LineSplitter::Line> poll();
  bool at_end() const;  // input closed and every line taken

 private:
  void loop();
  int fd_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::deque<LineSplitter::Line> lines_;
  bool eof_ = false;
  std::thread thread_;
};

// Reads the next line from fd on the calling thread; nullopt at end of input.
std::optional<LineSplitter::Line> read_line_blocking(int fd, LineSplitter& splitter);

}  // namespace eng
