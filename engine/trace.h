#pragma once

#include <string>
#include <string_view>

namespace eng {

// A named frame of work on the current thread. When an exception unwinds through it, its
// description is recorded, so the boundary that catches the exception can show where it
// happened (innermost first) without a platform stack walker.
class TraceScope {
 public:
  explicit TraceScope(std::string description);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  std::string description_;
  int uncaught_at_start_;
};

// Records a frame directly; for hot paths that build their description only when an
// exception actually unwinds through them (compare std::uncaught_exceptions()).
void note_unwinding(std::string_view description);

// The frames recorded since the last call, one per line ("  at ..."), and clears them.
std::string take_unwound_trace();

}  // namespace eng
