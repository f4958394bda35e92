/*
 * Keeps one text per thread to which scopes and note_unwinding append frames while an exception
 * unwinds, until take_unwound_trace empties it.
 */
#include "engine/trace.h"

#include <exception>

namespace eng {

namespace {
thread_local std::string unwound;
}

TraceScope::TraceScope(std::string description)
    : description_(std::move(description)), uncaught_at_start_(std::uncaught_exceptions()) {}

TraceScope::~TraceScope() {
  // Comparing with the starting count keeps a scope opened during another unwinding silent on
  // normal exit.
  if (std::uncaught_exceptions() > uncaught_at_start_) {
    unwound += "  at ";
    unwound += description_;
    unwound += '\n';
  }
}

void note_unwinding(std::string_view description) {
  unwound += "  at ";
  unwound += description;
  unwound += '\n';
}

std::string take_unwound_trace() {
  std::string out;
  out.swap(unwound);
  return out;
}

}  // namespace eng
