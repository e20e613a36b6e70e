// What the simulated hosts record of the add-ins: every call an add-in makes into a host
// object (object, member, arguments, result), DISPID look-ups by member, the host objects
// alive with the references held on them, and the failures a test asked host calls to give.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace officesim {

struct CallRecord {
  std::wstring object;              // the host object's kind ("CommandBar", "Application", ...)
  std::wstring member;              // "Caption"
  WORD flags = 0;                   // DISPATCH_METHOD, DISPATCH_PROPERTYGET, ...
  std::vector<std::wstring> args;   // rendered in natural order (RenderVariant)
  HRESULT result = S_OK;            // the failure code the caller saw (the exception's scode)
  std::wstring description;         // the failure's description, empty on success
  std::chrono::steady_clock::time_point started{};  // when the call began
  std::chrono::nanoseconds duration{0};             // time inside it, calls it caused included
};

// "Get CommandBar.Caption(...) -> 0x...": one line per call, for transcripts.
std::wstring DescribeCall(const CallRecord& call);

// A readable form of an automation value: "\"text\"", 12, True, <object>, <missing>, <empty>.
std::wstring RenderVariant(const VARIANT& value);

// A failure a test asks host calls to give. A call matches when its member equals `member`
// (case-insensitive; empty matches every member) and its object kind equals `object` (empty
// matches every kind). Among matching calls, counted from 1 since the rule was added, the
// rule fires on call `nth` only, or on every call from `nth` on when `from_nth_on` is set
// (nth 0 or 1 with from_nth_on: every matching call).
struct FaultRule {
  std::wstring member;
  std::wstring object;
  long nth = 1;
  bool from_nth_on = false;
  HRESULT hr = E_FAIL;
  std::wstring description = L"Simulated host failure.";
};

struct Fault {
  HRESULT hr;
  std::wstring description;
};

// One host object alive now, with its reference count and the references the host itself
// holds on it; the difference is what callers (the add-ins) hold.
struct LiveObject {
  std::wstring kind;
  ULONG refs = 0;
  ULONG host_refs = 0;
};

class LiveObjectSource {
 public:
  virtual LiveObject Describe() const noexcept = 0;

 protected:
  ~LiveObjectSource() = default;
};

// Process-wide; every host object reports here. All calls run on the host's UI thread, the
// lock only guards tests that read from another thread.
class Trace {
 public:
  static Trace& Get();

  // Calls recorded since the last Clear (recording is on by default).
  std::vector<CallRecord> Calls() const;
  void Clear();
  void SetRecording(bool on);

  // Calls since the last Clear, also while recording is off; cheaper than Calls().size().
  long CallCount() const;
  // Time spent inside host calls and look-ups since the last Clear, also while recording is off. A call
  // made while another is running (an add-in's handler calling the host from inside an
  // event a host call fired) is inside the outer one and counts once.
  std::chrono::nanoseconds HostTime() const;

  // GetIDsOfNames look-ups by member name, since the last Clear.
  long LookupsOf(const std::wstring& member) const;
  std::map<std::wstring, long> Lookups() const;
  // The same by "<kind of object>.<MEMBER>": one look-up per pair is a member's first use.
  std::map<std::wstring, long> LookupsByObject() const;

  void AddFault(FaultRule rule);
  void ClearFaults();

  std::vector<LiveObject> LiveObjects() const;
  // The references on live host objects that the host does not hold itself.
  ULONG ForeignReferences() const;

  // For the host objects: every BeginCall is followed by exactly one EndCall with the index
  // it answered (SIZE_MAX when not recording). A call's time runs from started (when the
  // host object was entered, so that making the record is the host's time too) to the end
  // of EndCall; a look-up's from started to the end of CountLookup.
  using Clock = std::chrono::steady_clock;
  size_t BeginCall(CallRecord call, Clock::time_point started = Clock::now());
  void EndCall(size_t index, HRESULT result, std::wstring description);
  void CountLookup(const wchar_t* object, const std::wstring& member, Clock::time_point started = Clock::now());
  std::optional<Fault> TakeFault(const std::wstring& object, const std::wstring& member);
  void Register(const LiveObjectSource* object);
  void Unregister(const LiveObjectSource* object);

 private:
  Trace() = default;

  struct Rule {
    FaultRule rule;
    long seen = 0;
  };

  mutable std::mutex lock_;
  bool recording_ = true;
  std::vector<CallRecord> calls_;
  long call_count_ = 0;
  // Start times of the calls running now, innermost last.
  std::vector<std::chrono::steady_clock::time_point> running_;
  std::chrono::nanoseconds host_time_{0};
  std::map<std::wstring, long> lookups_;
  std::map<std::wstring, long> lookups_by_object_;
  std::vector<Rule> faults_;
  // The live objects with the order of their registration: a set of thousands of objects
  // comes and goes without a search each time.
  std::unordered_map<const LiveObjectSource*, unsigned long long> live_;
  unsigned long long registrations_ = 0;
};

}  // namespace officesim
