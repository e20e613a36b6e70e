#include "officesim/trace.h"

#include <oleauto.h>

#include <algorithm>
#include <cwctype>

namespace officesim {
namespace {

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

const wchar_t* FlagsName(WORD flags) {
  if (flags & DISPATCH_PROPERTYPUTREF) return L"PutRef";
  if (flags & DISPATCH_PROPERTYPUT) return L"Put";
  if (flags & DISPATCH_METHOD) return L"Call";
  return L"Get";
}

}  // namespace

std::wstring RenderVariant(const VARIANT& value) {
  const VARIANT* v = &value;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
  switch (v->vt) {
    case VT_EMPTY:
      return L"<empty>";
    case VT_NULL:
      return L"<null>";
    case VT_ERROR:
      return v->scode == DISP_E_PARAMNOTFOUND ? L"<missing>" : L"<error>";
    case VT_BOOL:
      return v->boolVal ? L"True" : L"False";
    case VT_BYREF | VT_BOOL:
      return *v->pboolVal ? L"&True" : L"&False";
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return v->punkVal != nullptr ? L"<object>" : L"<nothing>";
    case VT_BSTR:
      return L"\"" + std::wstring(v->bstrVal ? v->bstrVal : L"", SysStringLen(v->bstrVal)) + L"\"";
    default: {
      VARIANT text;
      VariantInit(&text);
      std::wstring result = L"<value>";
      if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(v), 0, VT_BSTR)))  // the call only reads v
        result.assign(text.bstrVal, SysStringLen(text.bstrVal));
      VariantClear(&text);
      return result;
    }
  }
}

std::wstring DescribeCall(const CallRecord& call) {
  std::wstring line = std::wstring(FlagsName(call.flags)) + L" " + call.object + L"." + call.member + L"(";
  for (size_t i = 0; i < call.args.size(); ++i) line += (i ? L", " : L"") + call.args[i];
  line += L")";
  if (FAILED(call.result)) {
    wchar_t code[16];
    swprintf(code, 16, L"%08lX", static_cast<unsigned long>(call.result));
    line += L" -> failed 0x" + std::wstring(code) + L" " + call.description;
  }
  return line;
}

Trace& Trace::Get() {
  static Trace trace;
  return trace;
}

std::vector<CallRecord> Trace::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void Trace::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
  lookups_.clear();
  lookups_by_object_.clear();
  call_count_ = 0;
  host_time_ = std::chrono::nanoseconds{0};
}

long Trace::CallCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return call_count_;
}

std::chrono::nanoseconds Trace::HostTime() const {
  std::lock_guard<std::mutex> hold(lock_);
  return host_time_;
}

void Trace::SetRecording(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  recording_ = on;
}

long Trace::LookupsOf(const std::wstring& member) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = lookups_.find(Upper(member));
  return it == lookups_.end() ? 0 : it->second;
}

std::map<std::wstring, long> Trace::Lookups() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lookups_;
}

std::map<std::wstring, long> Trace::LookupsByObject() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lookups_by_object_;
}

void Trace::AddFault(FaultRule rule) {
  std::lock_guard<std::mutex> hold(lock_);
  faults_.push_back({std::move(rule), 0});
}

void Trace::ClearFaults() {
  std::lock_guard<std::mutex> hold(lock_);
  faults_.clear();
}

std::vector<LiveObject> Trace::LiveObjects() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::pair<unsigned long long, const LiveObjectSource*>> ordered;
  for (const auto& [object, registration] : live_) ordered.emplace_back(registration, object);
  std::sort(ordered.begin(), ordered.end());
  std::vector<LiveObject> result;
  for (const auto& entry : ordered) result.push_back(entry.second->Describe());
  return result;
}

ULONG Trace::ForeignReferences() const {
  ULONG total = 0;
  for (const LiveObject& object : LiveObjects()) total += object.refs > object.host_refs ? object.refs - object.host_refs : 0;
  return total;
}

size_t Trace::BeginCall(CallRecord call, Clock::time_point started) {
  std::lock_guard<std::mutex> hold(lock_);
  ++call_count_;
  running_.push_back(started);
  if (!recording_) return SIZE_MAX;
  calls_.push_back(std::move(call));
  return calls_.size() - 1;
}

void Trace::EndCall(size_t index, HRESULT result, std::wstring description) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < calls_.size()) {
    calls_[index].result = result;
    calls_[index].description = std::move(description);
  }
  if (running_.empty()) return;
  const Clock::time_point started = running_.back();
  running_.pop_back();
  const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started);
  if (running_.empty()) host_time_ += duration;
  if (index < calls_.size()) {
    calls_[index].started = started;
    calls_[index].duration = duration;
  }
}

void Trace::CountLookup(const wchar_t* object, const std::wstring& member, Clock::time_point started) {
  std::lock_guard<std::mutex> hold(lock_);
  ++lookups_[Upper(member)];
  ++lookups_by_object_[std::wstring(object) + L"." + Upper(member)];
  if (running_.empty()) host_time_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started);
}

std::optional<Fault> Trace::TakeFault(const std::wstring& object, const std::wstring& member) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Rule& entry : faults_) {
    const FaultRule& rule = entry.rule;
    if (!rule.member.empty() && !SameName(rule.member, member)) continue;
    if (!rule.object.empty() && !SameName(rule.object, object)) continue;
    const long index = ++entry.seen;
    const bool fires = rule.from_nth_on ? index >= rule.nth : index == rule.nth;
    if (fires) return Fault{rule.hr, rule.description};
  }
  return std::nullopt;
}

void Trace::Register(const LiveObjectSource* object) {
  std::lock_guard<std::mutex> hold(lock_);
  live_.emplace(object, ++registrations_);
}

void Trace::Unregister(const LiveObjectSource* object) {
  std::lock_guard<std::mutex> hold(lock_);
  live_.erase(object);
}

}  // namespace officesim
