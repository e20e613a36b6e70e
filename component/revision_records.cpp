#include "component/revision_records.h"

#include <map>
#include <utility>

#include "platform/registry.h"
#include "platform/win32_error.h"

namespace vnt {

namespace {

// The keys opened while a RecordKeysKeptOpen lives, by path, also those found missing (a
// build that only reads records asks for each once). Add-ins run on the host's user-interface
// thread only.
struct KeptKey {
  platform::Registry registry{HKEY_CURRENT_USER};
  bool open = false;
};

struct KeptKeys {
  int depth = 0;
  std::map<std::wstring, KeptKey> keys;
};

KeptKeys kept;

// The record key: the kept one while keys are kept, else one opened for the caller in fresh.
// create: make it when missing (a record is to be written); a read needs no key made, since a
// missing key holds no record. Null when it cannot be opened.
platform::Registry* OpenRecordKey(const std::wstring& key, bool create, platform::Registry& fresh) {
  KeptKey* slot = nullptr;
  if (kept.depth > 0) {
    slot = &kept.keys[key];
    if (slot->open) return &slot->registry;
    if (!create && slot->registry.last_error() != ERROR_SUCCESS) return nullptr;  // known missing
  }
  platform::Registry registry(HKEY_CURRENT_USER);
  const bool opened = registry.OpenKey(key, create);
  if (slot != nullptr) {
    slot->registry = std::move(registry);
    slot->open = opened;
    return opened ? &slot->registry : nullptr;
  }
  fresh = std::move(registry);  // keeps the reason when it did not open
  return opened ? &fresh : nullptr;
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
  platform::Registry* registry = OpenRecordKey(key, false, fresh);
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
  platform::Registry* registry = OpenRecordKey(key, true, fresh);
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
