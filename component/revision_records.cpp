#include "component/revision_records.h"

#include "platform/registry.h"
#include "platform/win32_error.h"

namespace vnt {

namespace {

// A value of another type than an integer counts as no record: it is not ours to trust.
std::optional<int> ReadRecord(const platform::Registry& registry, const std::wstring& name) {
  try {
    return registry.TryReadInteger(name);
  } catch (const platform::Win32Error&) {
    return std::nullopt;
  }
}

}  // namespace

bool StoredRevisionDiffers(const std::wstring& key, const std::wstring& name, int revision) {
  platform::Registry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(key, true)) return true;
  const std::optional<int> recorded = ReadRecord(registry, name);
  return !recorded || *recorded != revision;
}

std::optional<int> RecordedRevision(const std::wstring& key, const std::wstring& name) {
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly(key)) return std::nullopt;
  return ReadRecord(registry, name);
}

void RecordRevision(const std::wstring& key, const std::wstring& name, int revision) {
  platform::Registry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(key, true)) {
    throw platform::Win32Error(registry.last_error(), L"The key " + key + L" cannot be opened.");
  }
  registry.WriteInteger(name, revision);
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
