// An exception that escaped from an add-in into the host. Office does not survive one: the
// host ends as a crash does and disables the add-in it came from (hosts/crash.cpp). Where the
// host catches one (an IDTExtensibility2 call, an event sink's Invoke) it notes it here and
// raises EscapedException, so that a host object's own boundary in between cannot hide it.
#pragma once

#include <optional>
#include <string>

namespace officesim {

struct Escape {
  std::wstring prog_id;         // the add-in whose call it escaped from, when the host knows
  const void* code = nullptr;   // else: code of the add-in's object (the sink's Invoke)
  std::wstring what;            // what the host was calling
};

struct EscapedException {
  Escape escape;
};

// The first escape noted since the last Take (a later one changes nothing: the host is
// already going down).
void NoteEscape(Escape escape);
std::optional<Escape> TakeEscape() noexcept;

// Notes the exception being handled (inside a catch) and raises EscapedException.
[[noreturn]] void RaiseEscape(Escape escape);

// Marks a call into an add-in as running for as long as it lives, so that a process that an
// add-in ends (an exception no frame could catch ends it through abort) can still tell whose
// call it was.
class AddInCallScope {
 public:
  explicit AddInCallScope(Escape call);
  ~AddInCallScope();
  AddInCallScope(const AddInCallScope&) = delete;
  AddInCallScope& operator=(const AddInCallScope&) = delete;
};
// The innermost add-in call running on this thread; nullopt when none is.
std::optional<Escape> InnermostAddInCall();

}  // namespace officesim
