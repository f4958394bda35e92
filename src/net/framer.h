// Splits the inbound byte stream into message texts. A read may end inside a message, even
// inside a multibyte character: the bytes after the last ';' are kept and put in front of the
// next read, so no message is lost. Splitting works on raw bytes (';' is ASCII and never part of
// a multibyte character), and UTF-8 is checked only on whole messages; ill-formed sequences are
// replaced by U+FFFD, one per maximal ill-formed subpart, as a standard UTF-8 decoder does.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace net {

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
// `text` with every ill-formed subpart replaced by U+FFFD, appended to `out`.
void append_repaired_utf8(std::string_view text, std::string& out);

class Framer {
 public:
  // The longest message kept. A longer one is dropped with a warning, whatever the read
  // boundaries: its bytes are discarded up to its ';', so its tail never passes for a message.
  static constexpr std::size_t kMaxRemainder = std::size_t{1} << 20;

  // Told about dropped input; never given message content (it may hold the session credential).
  std::function<void(std::string)> on_warning;

  // Calls sink(std::string_view) for every whole non-empty message completed by `bytes`, in
  // order, without its ';'. A view lives only until sink returns.
  template <typename Sink>
  void feed(std::string_view bytes, Sink&& sink);

  // Appends the whole non-empty messages completed by `bytes` to `out`.
  void feed(std::string_view bytes, std::vector<std::string>& out) {
    feed(bytes, [&out](std::string_view m) { out.emplace_back(m); });
  }

  // Bytes of the unfinished message kept so far.
  std::size_t pending() const { return pending_.size(); }

 private:
  template <typename Sink>
  void emit(std::string_view message, Sink& sink, bool known_valid);
  void keep(const char* first, const char* last);
  void drop_overlong(std::size_t bytes);

  std::string pending_;
  std::string repaired_;
  bool discarding_ = false;  // skipping the rest of an over-long message
};

template <typename Sink>
void Framer::emit(std::string_view message, Sink& sink, bool known_valid) {
  if (message.empty()) return;
  if (message.size() > kMaxRemainder) {  // only when fed more than one socket read at once
    drop_overlong(message.size());
    discarding_ = false;
    return;
  }
  if (known_valid || is_valid_utf8(message)) {
    sink(message);
    return;
  }
  repaired_.clear();
  append_repaired_utf8(message, repaired_);
  sink(std::string_view(repaired_));
}

template <typename Sink>
void Framer::feed(std::string_view bytes, Sink&& sink) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (discarding_ || !pending_.empty()) {
    const auto* semi = static_cast<const char*>(std::memchr(p, ';', bytes.size()));
    if (semi == nullptr) {
      if (!discarding_) keep(p, end);
      return;
    }
    if (discarding_) {
      discarding_ = false;
    } else if (pending_.size() + static_cast<std::size_t>(semi - p) > kMaxRemainder) {
      drop_overlong(pending_.size() + static_cast<std::size_t>(semi - p));
      discarding_ = false;
    } else {
      pending_.append(p, semi);
      emit(std::string_view(pending_), sink, false);
      pending_.clear();
    }
    p = semi + 1;
  }
  const auto* last = static_cast<const char*>(memrchr(p, ';', static_cast<std::size_t>(end - p)));
  if (last == nullptr) {
    keep(p, end);
    return;
  }
  // One check over every whole message of the read: an ill-formed subpart never spans a ';'.
  const bool valid = is_valid_utf8(std::string_view(p, static_cast<std::size_t>(last - p)));
  const char* const stop = last + 1;
  const char* start = p;
#ifdef __SSE2__
  // Sixteen bytes a compare: messages are short, so one memchr call per message would cost
  // more in calls than in scanning.
  const __m128i semis = _mm_set1_epi8(';');
  for (; p + 16 <= stop; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, semis)));
    while (hits != 0) {
      const char* semi = p + __builtin_ctz(hits);
      emit(std::string_view(start, static_cast<std::size_t>(semi - start)), sink, valid);
      start = semi + 1;
      hits &= hits - 1;
    }
  }
#endif
  for (; p < stop; ++p) {
    if (*p != ';') continue;
    emit(std::string_view(start, static_cast<std::size_t>(p - start)), sink, valid);
    start = p + 1;
  }
  p = stop;
  keep(p, end);
}

}  // namespace net
