// The add-in's start-up log and the one place failures go that a framework reports or drops
// on purpose. Logging is off by default; it is on for an add-in when the environment variable
// VNT_LOG is 1, or when its add-in key holds "VNTLog" = 1 (integer or text). The lines go to
// platform::StartupLogPath(<ProgID>): one per phase (connection, each bar, start-up complete,
// each event, shutdown, unload) with its time and host calls, and one per failure.
//
// State is this module's: each add-in DLL keeps its own session. Everything here is noexcept
// and never shows anything; a log that cannot be written is skipped.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace com::diag {

// A failure as the frameworks met it, for a test's sink.
struct Failure {
  std::wstring where;    // what the framework was doing ("event TAG_EDIT_1", "connection", ...)
  std::wstring message;  // the exception's message
  long code = 0;         // its code (an HRESULT when negative), 0 when it had none
  bool swallowed = false;
};
using FailureSink = std::function<void(const Failure&)>;

// Every reported and swallowed failure also goes to sink (whether or not logging is on).
// Answers the sink it replaces. For tests.
FailureSink SetFailureSink(FailureSink sink);

// Call inside a catch block where a failure is dropped on purpose and the framework goes on:
// the single place for those.
void Swallowed(std::wstring_view where) noexcept;
// A failure the framework reported to the user (its error box) or to the host.
void Reported(std::wstring_view where, std::wstring_view message, long code) noexcept;
// Call inside a catch block: writes the failure being handled to the add-in's log as a run of
// its own, whether or not logging is on (a failed registration leaves its reason so).
void RecordFailure(std::wstring_view prog_id, std::wstring_view where) noexcept;

// A connection begins (OnConnection): the clock starts, lines wait until Decide.
void BeginSession(std::wstring_view prog_id) noexcept;
// The add-in has opened its key (null when it has none): logging is on or off for this session
// from here. Reads "VNTLog" through the open key, so logging off costs one registry read.
void Decide(std::wstring_view host_name, HKEY add_in_key) noexcept;
// The connection is over (after OnDisconnection, or a failed start the host gives up on).
void EndSession() noexcept;
// True while this session's lines reach the file.
bool Logging() noexcept;
// One line of the session.
void Note(std::wstring_view text) noexcept;

// A phase of the add-in's life: its time and the host calls made in it.
class PhaseTimer {
 public:
  explicit PhaseTimer(std::wstring_view name) noexcept;
  ~PhaseTimer();
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;
  // Call inside a catch block: the phase ends with the failure being handled.
  void Failed() noexcept;

 private:
  std::wstring name_;
  std::chrono::steady_clock::time_point started_;
  std::uint64_t calls_at_start_ = 0;
  std::wstring failure_;
};

// Runs body as the phase name: timed, and a failure that leaves it logged as the phase's end.
template <class Body>
decltype(auto) InPhase(std::wstring_view name, Body&& body) {
  PhaseTimer phase(name);
  try {
    return body();
  } catch (...) {
    phase.Failed();
    throw;
  }
}

// The message and code of the exception being handled. Call only inside a catch block.
Failure CurrentFailure(std::wstring_view where) noexcept;

}  // namespace com::diag
