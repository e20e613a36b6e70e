#include "platform/registry.h"

#include <cstring>
#include <limits>

#include "platform/win32_error.h"

namespace platform {

UniqueHkey& UniqueHkey::operator=(UniqueHkey&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

HKEY* UniqueHkey::put() noexcept {
  reset();
  return &key_;
}

HKEY UniqueHkey::release() noexcept {
  HKEY key = key_;
  key_ = nullptr;
  return key;
}

void UniqueHkey::reset(HKEY key) noexcept {
  if (key_ != nullptr && key_ != key) RegCloseKey(key_);
  key_ = key;
}

namespace {

// Registry value names are at most 16383 characters; a larger buffer means the key is
// changing under us faster than we can read it.
constexpr size_t kMaxNameBuffer = 32768;

bool HasNul(std::wstring_view text) { return text.find(L'\0') != std::wstring_view::npos; }

// A name for the API: NUL-terminated, refused when it holds a NUL of its own (the API would
// silently act on a shorter name).
std::wstring ApiName(std::wstring_view name, std::wstring_view what) {
  if (HasNul(name)) {
    throw Win32Error(ERROR_INVALID_PARAMETER, L"Registry " + std::wstring(what) + L" name contains a NUL character");
  }
  return std::wstring(name);
}

std::wstring_view TrimBackslashes(std::wstring_view path, bool leading) {
  if (leading) {
    while (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  }
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return path;
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// True when path is tree or lies below it.
bool IsWithin(std::wstring_view path, std::wstring_view tree) {
  if (path.size() < tree.size() || !EqualsIgnoringCase(path.substr(0, tree.size()), tree)) return false;
  return path.size() == tree.size() || path[tree.size()] == L'\\';
}

std::wstring RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return L"HKEY_USERS";
  if (root == HKEY_CURRENT_CONFIG) return L"HKEY_CURRENT_CONFIG";
  return L"registry key";
}

std::wstring TypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return L"REG_NONE";
    case REG_SZ:
      return L"REG_SZ";
    case REG_EXPAND_SZ:
      return L"REG_EXPAND_SZ";
    case REG_BINARY:
      return L"REG_BINARY";
    case REG_DWORD:
      return L"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
      return L"REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ:
      return L"REG_MULTI_SZ";
    case REG_QWORD:
      return L"REG_QWORD";
    default:
      return L"type " + std::to_wstring(type);
  }
}

struct RawValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Reads a value whatever its type, in one trip to the registry for most values: the first
// read offers a buffer that holds any short value; a longer one answers its size with
// ERROR_MORE_DATA and is read again at that size (again, should it grow in between).
constexpr DWORD kFirstRead = 256;

LONG QueryValue(HKEY key, const std::wstring& name, RawValue& value) {
  DWORD size = kFirstRead;
  for (int attempt = 0; attempt < 8; ++attempt) {
    value.data.resize(size + 1);  // never empty, so data() is a valid buffer
    DWORD read = size + 1;
    const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &read);
    if (status == ERROR_SUCCESS) {
      value.data.resize(read);
      return ERROR_SUCCESS;
    }
    if (status != ERROR_MORE_DATA) return status;
    size = read;
  }
  return ERROR_MORE_DATA;
}

// The text of REG_SZ data up to its first NUL; a trailing odd byte is dropped.
std::wstring DecodeString(const std::vector<BYTE>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

// Names of the subkeys or values of key, in index order.
std::vector<std::wstring> EnumNames(HKEY key, bool subkeys) {
  DWORD max_key = 0;
  DWORD max_value = 0;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &max_key, nullptr, nullptr, &max_value,
                                 nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) ThrowWin32Error(status, L"Cannot read the registry key's information");
  std::vector<wchar_t> buffer((subkeys ? max_key : max_value) + 1);
  std::vector<std::wstring> names;
  for (DWORD index = 0;;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    status = subkeys ? RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
                     : RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA && buffer.size() < kMaxNameBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != ERROR_SUCCESS) {
      ThrowWin32Error(status, subkeys ? L"Cannot list the registry subkeys" : L"Cannot list the registry values");
    }
    names.emplace_back(buffer.data(), length);
    ++index;
  }
  return names;
}

// Deletes base\subpath and everything below it, children first: RegDeleteKeyW deletes only
// keys without subkeys, and RegDeleteTreeW is missing before Vista.
LONG DeleteTree(HKEY base, const std::wstring& subpath) {
  {
    UniqueHkey key;
    const LONG status =
        RegOpenKeyExW(base, subpath.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, key.put());
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::wstring> children;
    try {
      children = EnumNames(key.get(), true);
    } catch (const Win32Error& error) {
      return static_cast<LONG>(error.code());
    }
    for (const std::wstring& child : children) {
      const LONG child_status = DeleteTree(key.get(), child);
      if (child_status != ERROR_SUCCESS && child_status != ERROR_FILE_NOT_FOUND) return child_status;
    }
  }
  return RegDeleteKeyW(base, subpath.c_str());
}

}  // namespace

void Registry::SetRoot(HKEY root) noexcept {
  CloseKey();
  root_ = root;
}

bool Registry::OpenKey(std::wstring_view path, bool create) { return Open(path, create, access_); }

bool Registry::OpenKeyReadOnly(std::wstring_view path) { return Open(path, false, KEY_READ); }

void Registry::CloseKey() noexcept {
  key_.reset();
  current_path_.clear();
}

bool Registry::KeyExists(std::wstring_view path) const {
  const std::optional<Target> target = Resolve(path);
  if (!target) return false;
  UniqueHkey key;
  const LONG status = RegOpenKeyExW(target->base, target->subpath.c_str(), 0, KEY_QUERY_VALUE, key.put());
  return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

bool Registry::ValueExists(std::wstring_view name) const {
  if (HasNul(name)) return false;
  const std::wstring api_name(name);
  return RegQueryValueExW(CurrentKey(), api_name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring Registry::ReadString(std::wstring_view name) const { return TryReadString(name).value_or(L""); }

std::optional<std::wstring> Registry::TryReadString(std::wstring_view name) const {
  RawValue value;
  const LONG status = QueryValue(CurrentKey(), ApiName(name, L"value"), value);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) ThrowWin32Error(status, L"Cannot read " + Describe(name));
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
    throw Win32Error(ERROR_INVALID_DATATYPE,
                     L"The " + Describe(name) + L" is " + TypeName(value.type) + L", not a string");
  }
  return DecodeString(value.data);
}

void Registry::WriteString(std::wstring_view name, std::wstring_view value) {
  const std::wstring api_name = ApiName(name, L"value");
  if (HasNul(value)) {
    throw Win32Error(ERROR_INVALID_PARAMETER,
                     L"Cannot write " + Describe(name) + L": the text contains a NUL character");
  }
  if (value.size() >= std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) {
    throw Win32Error(ERROR_INVALID_PARAMETER, L"Cannot write " + Describe(name) + L": the text is too long");
  }
  const std::wstring data(value);  // with its terminating NUL, as REG_SZ wants
  const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LONG status =
      RegSetValueExW(CurrentKey(), api_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), size);
  if (status != ERROR_SUCCESS) ThrowWin32Error(status, L"Cannot write " + Describe(name));
}

int Registry::ReadInteger(std::wstring_view name) const {
  const std::optional<int> value = TryReadInteger(name);
  if (!value) throw Win32Error(ERROR_FILE_NOT_FOUND, L"The " + Describe(name) + L" does not exist");
  return *value;
}

std::optional<int> Registry::TryReadInteger(std::wstring_view name) const {
  RawValue value;
  const LONG status = QueryValue(CurrentKey(), ApiName(name, L"value"), value);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) ThrowWin32Error(status, L"Cannot read " + Describe(name));
  if (value.type != REG_DWORD) {
    throw Win32Error(ERROR_INVALID_DATATYPE,
                     L"The " + Describe(name) + L" is " + TypeName(value.type) + L", not REG_DWORD");
  }
  if (value.data.size() != sizeof(DWORD)) {
    throw Win32Error(ERROR_INVALID_DATA,
                     L"The " + Describe(name) + L" holds " + std::to_wstring(value.data.size()) + L" bytes, not 4");
  }
  DWORD number = 0;
  std::memcpy(&number, value.data.data(), sizeof number);
  return static_cast<int>(number);
}

void Registry::WriteInteger(std::wstring_view name, int value) {
  const std::wstring api_name = ApiName(name, L"value");
  const DWORD number = static_cast<DWORD>(value);
  const LONG status = RegSetValueExW(CurrentKey(), api_name.c_str(), 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&number), sizeof number);
  if (status != ERROR_SUCCESS) ThrowWin32Error(status, L"Cannot write " + Describe(name));
}

std::vector<std::wstring> Registry::GetValueNames() const { return EnumNames(CurrentKey(), false); }

std::vector<std::wstring> Registry::GetKeyNames() const { return EnumNames(CurrentKey(), true); }

bool Registry::DeleteValue(std::wstring_view name) {
  if (HasNul(name)) return Answer(ERROR_INVALID_PARAMETER);
  const std::wstring api_name(name);
  return Answer(RegDeleteValueW(CurrentKey(), api_name.c_str()));
}

bool Registry::DeleteKey(std::wstring_view path) {
  const std::optional<Target> target = Resolve(path);
  if (!target) return Answer(ERROR_INVALID_PARAMETER);
  if (!Answer(DeleteTree(target->base, target->subpath))) return false;
  // A handle to a deleted key is good for nothing but errors.
  if (HasCurrentKey() && IsWithin(current_path_, target->path)) CloseKey();
  return true;
}

std::optional<Registry::Target> Registry::Resolve(std::wstring_view path) const {
  if (HasNul(path)) return std::nullopt;
  const bool from_root = !path.empty() && path.front() == L'\\';
  const std::wstring_view subpath = TrimBackslashes(path, from_root);
  if (subpath.empty()) return std::nullopt;
  if (from_root || !key_) return Target{root_, std::wstring(subpath), std::wstring(subpath)};
  return Target{key_.get(), std::wstring(subpath), current_path_ + L'\\' + std::wstring(subpath)};
}

bool Registry::Open(std::wstring_view path, bool create, REGSAM access) {
  const std::optional<Target> target = Resolve(path);
  if (!target) return Answer(ERROR_INVALID_PARAMETER);
  UniqueHkey key;
  const LONG status = create ? RegCreateKeyExW(target->base, target->subpath.c_str(), 0, nullptr,
                                               REG_OPTION_NON_VOLATILE, access, nullptr, key.put(), nullptr)
                             : RegOpenKeyExW(target->base, target->subpath.c_str(), 0, access, key.put());
  if (!Answer(status)) return false;
  key_ = std::move(key);
  current_path_ = target->path;
  return true;
}

bool Registry::Answer(long status) noexcept {
  last_error_ = static_cast<unsigned long>(status);
  return status == ERROR_SUCCESS;
}

std::wstring Registry::Where() const {
  return current_path_.empty() ? RootName(root_) : RootName(root_) + L'\\' + current_path_;
}

std::wstring Registry::Describe(std::wstring_view name) const {
  const std::wstring shown = name.empty() ? std::wstring(L"(default)") : std::wstring(name);
  return L"registry value \"" + shown + L"\" under \"" + Where() + L"\"";
}

}  // namespace platform
