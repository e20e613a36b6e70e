#include "officesim/escape.h"

#include <vector>

namespace officesim {

namespace {
// The hosts run on one UI thread; an escape on another thread is noted there.
thread_local std::optional<Escape> g_escape;
thread_local std::vector<Escape> g_calls;
}  // namespace

AddInCallScope::AddInCallScope(Escape call) { g_calls.push_back(std::move(call)); }
AddInCallScope::~AddInCallScope() { g_calls.pop_back(); }

std::optional<Escape> InnermostAddInCall() {
  if (g_calls.empty()) return std::nullopt;
  return g_calls.back();
}

void NoteEscape(Escape escape) {
  if (!g_escape) g_escape = std::move(escape);
}

std::optional<Escape> TakeEscape() noexcept {
  std::optional<Escape> taken = std::move(g_escape);
  g_escape.reset();
  return taken;
}

void RaiseEscape(Escape escape) {
  NoteEscape(escape);
  throw EscapedException{std::move(escape)};
}

}  // namespace officesim
