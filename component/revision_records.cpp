#include "component/revision_records.h"

#include <map>
#include <utility>

#include "platform/registry.h"
#include "platform/win32_error.h"

namespace vnt {

namespace {

// The keys opened (created when missing) while a RecordKeysKeptOpen lives, by path. Add-ins
// run on the host's user-interface thread only.
struct KeptKeys {
  int depth = 0;
  std::map<std::wstring, platform::Registry> keys;
};

KeptKeys kept;

// The record key, created when missing: the kept one while keys are kept, else one opened for
// the caller in fresh. Null when it cannot be opened.
platform::Registry* OpenRecordKey(const std::wstring& key, platform::Registry& fresh) {
  if (kept.depth > 0) {
    const auto found = kept.keys.find(key);
    if (found != kept.keys.end()) return &found->second;
  }
  platform::Registry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(key, true)) {
    fresh = std::move(registry);  // keeps the reason
    return nullptr;
  }
  if (kept.depth > 0) return &kept.keys.emplace(key, std::move(registry)).first->second;
  fresh = std::move(registry);
  return &fresh;
}

// A value of another type than an integer counts as no record: it is not ours to trust.
std::optional<int> ReadRecord(const platform::Registry& registry, const std::wstring& name) {
  try {
    return registry.TryReadInteger(name);
  } catch (const platform::Win32Error&) {
    return std::nullopt;
  }
}

}  // namespace

RecordKeysKeptOpen::RecordKeysKeptOpen() noexcept { ++kept.depth; }

RecordKeysKeptOpen::~RecordKeysKeptOpen() {
  if (--kept.depth == 0) kept.keys.clear();
}

bool StoredRevisionDiffers(const std::wstring& key, const std::wstring& name, int revision) {
  platform::Registry fresh(HKEY_CURRENT_USER);
  platform::Registry* registry = OpenRecordKey(key, fresh);
  if (registry == nullptr) return true;
  const std::optional<int> recorded = ReadRecord(*registry, name);
  return !recorded || *recorded != revision;
}

std::optional<int> RecordedRevision(const std::wstring& key, const std::wstring& name) {
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly(key)) return std::nullopt;
  return ReadRecord(registry, name);
}

void RecordRevision(const std::wstring& key, const std::wstring& name, int revision) {
  platform::Registry fresh(HKEY_CURRENT_USER);
  platform::Registry* registry = OpenRecordKey(key, fresh);
  if (registry == nullptr) {
    throw platform::Win32Error(fresh.last_error(), L"The key " + key + L" cannot be opened.");
  }
  registry->WriteInteger(name, revision);
}

void ForgetRevision(const std::wstring& key, const std::wstring& name) noexcept {
  try {
    platform::Registry registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(key, false)) registry.DeleteValue(name);
  } catch (const std::exception&) {
    // A record that cannot go is as if the control were still there: nothing worse.
  }
}

}  // namespace vnt
