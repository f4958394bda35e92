// Chat lines for every session, held once and handed to each connection at a bounded rate.
// A client takes one message per fixed step, so a server that forwarded every line of a busy
// chat would leave its players ever further behind; past the rate, the oldest waiting lines
// are dropped and the newest kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>

#include "game/game.h"

namespace xxs {

struct ChatRate {
  double burst = 20;         // lines a connection may get at once
  double per_second = 10;    // lines it may get each second after that
  std::size_t backlog = 20;  // lines that may wait for it; older ones are dropped
};

class ChatFanout {
 public:
  // Where one connection stands: the last line handed to it (or skipped) and its rate.
  struct Cursor {
    std::uint64_t seen = 0;
    double tokens = 0;
    std::int64_t last_ms = 0;
    bool started = false;
    std::uint64_t dropped = 0;
  };

  explicit ChatFanout(ChatRate rate = {}) : rate_(rate) {}

  // A line for every session except `except` (which had its own copy).
  void push(ConnId except, std::string text, std::int64_t now_ms) {
    lines_.push_back({++seq_, now_ms, except, std::move(text)});
  }
  // A connection that comes now gets no earlier line.
  void join(Cursor& c) const { c.seen = seq_; }
  // Nothing for it at all: it has no session.
  void skip(Cursor& c) const { c.seen = seq_; }

  // Appends to `out` (each with its ';') the lines the connection may have now, oldest first;
  // returns how many.
  std::size_t take(Cursor& c, ConnId self, std::int64_t now_ms, std::string& out) {
    if (c.seen >= seq_) return 0;
    const std::uint64_t from = needed_from(c);
    c.dropped += from - (c.seen + 1);
    c.seen = from - 1;
    refill(c, now_ms);
    std::size_t n = 0;
    for (std::uint64_t s = from; s <= seq_; ++s) {
      const Line& l = at(s);
      if (l.except != self) {
        if (c.tokens < 1.0) break;
        c.tokens -= 1.0;
        out.append(l.text).push_back(';');
        ++n;
      }
      c.seen = s;
    }
    return n;
  }

  // True when a line waits for the connection, the oldest of them has waited `max_delay_ms`
  // and the rate allows one more now.
  bool due(const Cursor& c, std::int64_t now_ms, std::int64_t max_delay_ms) const {
    if (c.seen >= seq_ || needed_from(c) > seq_) return false;
    Cursor probe = c;
    refill(probe, now_ms);
    return probe.tokens >= 1.0 && now_ms - at(needed_from(c)).when_ms >= max_delay_ms;
  }

  // The first line the connection may still get (older ones are beyond its backlog).
  std::uint64_t needed_from(const Cursor& c) const {
    const std::uint64_t keep = static_cast<std::uint64_t>(std::max<std::size_t>(rate_.backlog, 1));
    const std::uint64_t oldest_kept = seq_ >= keep ? seq_ - keep + 1 : 1;
    return std::max({c.seen + 1, oldest_kept, first_seq()});
  }

  // Forgets the lines before `seq` (no connection needs them).
  void trim(std::uint64_t seq) {
    while (!lines_.empty() && lines_.front().seq < seq) lines_.pop_front();
  }

  std::uint64_t seq() const { return seq_; }
  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }
  const ChatRate& rate() const { return rate_; }

 private:
  struct Line {
    std::uint64_t seq;
    std::int64_t when_ms;
    ConnId except;
    std::string text;
  };

  std::uint64_t first_seq() const { return lines_.empty() ? seq_ + 1 : lines_.front().seq; }
  const Line& at(std::uint64_t s) const {
    return lines_[static_cast<std::size_t>(s - lines_.front().seq)];
  }
  void refill(Cursor& c, std::int64_t now_ms) const {
    if (!c.started) {
      c.started = true;
      c.tokens = rate_.burst;
      c.last_ms = now_ms;
    }
    if (now_ms > c.last_ms)
      c.tokens = std::min(rate_.burst, c.tokens + static_cast<double>(now_ms - c.last_ms) *
                                                      rate_.per_second / 1000.0);
    c.last_ms = now_ms;  // also when the clock went back
  }

  ChatRate rate_;
  std::deque<Line> lines_;  // consecutive sequence numbers
  std::uint64_t seq_ = 0;
};

}  // namespace xxs
