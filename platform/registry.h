// Registry access for the frameworks: a root key, an access mask and one current key, the
// shape the frameworks' registration and start-up code was designed against.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Owner of an open registry key: closed on destruction. Move-only.
// NOTE: never hand it a predefined root (HKEY_CURRENT_USER, ...): those are not ours to close.
class UniqueHkey {
 public:
  UniqueHkey() noexcept = default;
  explicit UniqueHkey(HKEY key) noexcept : key_(key) {}
  ~UniqueHkey() { reset(); }

  UniqueHkey(UniqueHkey&& other) noexcept : key_(other.release()) {}
  UniqueHkey& operator=(UniqueHkey&& other) noexcept;
  UniqueHkey(const UniqueHkey&) = delete;
  UniqueHkey& operator=(const UniqueHkey&) = delete;

  HKEY get() const noexcept { return key_; }
  explicit operator bool() const noexcept { return key_ != nullptr; }
  // Out-parameter adapter: closes what was held, then hands out the slot.
  HKEY* put() noexcept;
  // The slot itself, without closing what is held.
  HKEY* addressof() noexcept { return &key_; }
  // Gives up ownership. NOTE: the caller must close the result.
  HKEY release() noexcept;
  void reset(HKEY key = nullptr) noexcept;

 private:
  HKEY key_ = nullptr;
};

// Registry accessor with a root (HKEY_CURRENT_USER unless set) and at most one current key.
//
// Paths: "\Software\X" (leading backslash) is taken from the root; "Sub\Key" is relative to
// the current key when one is open, else to the root. Trailing backslashes are ignored; an
// empty path names no key. Value operations act on the current key, or on the root when no
// key is open. The value name "" is the key's default value.
//
// Strings: a stored string is read up to its first NUL (what any C reader of the value sees);
// a value without a terminating NUL or with an odd byte count is read safely. A name, path or
// string to write that contains a NUL is refused.
class Registry {
 public:
  explicit Registry(HKEY root = HKEY_CURRENT_USER, REGSAM access = KEY_ALL_ACCESS) noexcept
      : root_(root), access_(access) {}
  ~Registry() = default;  // the current key closes with key_

  Registry(Registry&&) noexcept = default;
  Registry& operator=(Registry&&) noexcept = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  HKEY root() const noexcept { return root_; }
  // Closes the current key; later paths start from root.
  void SetRoot(HKEY root) noexcept;
  REGSAM access() const noexcept { return access_; }
  // The access mask for keys opened from now on (KEY_ALL_ACCESS, KEY_READ, ...).
  void SetAccess(REGSAM access) noexcept { access_ = access; }

  // Opens path with the access mask, creating missing keys when create is true, and makes it
  // the current key. False when it does not open (never throws for that); the current key
  // then stays as it was and last_error() says why.
  bool OpenKey(std::wstring_view path, bool create);
  // As OpenKey without creating, with read access only.
  bool OpenKeyReadOnly(std::wstring_view path);
  void CloseKey() noexcept;

  bool HasCurrentKey() const noexcept { return static_cast<bool>(key_); }
  // The current key's path from the root, without a leading backslash; empty when none.
  const std::wstring& CurrentPath() const noexcept { return current_path_; }
  // The current key, or the root when none is open.
  HKEY CurrentKey() const noexcept { return key_ ? key_.get() : root_; }
  // Win32 code of the last OpenKey, OpenKeyReadOnly, DeleteValue or DeleteKey that answered
  // false; 0 after one that answered true.
  unsigned long last_error() const noexcept { return last_error_; }

  // True when path names an existing key (also one we may not read).
  bool KeyExists(std::wstring_view path) const;
  bool ValueExists(std::wstring_view name) const;

  // A REG_SZ or REG_EXPAND_SZ value, not expanded. A missing value reads as "", so optional
  // values need no test first; a value of another type throws Win32Error.
  std::wstring ReadString(std::wstring_view name) const;
  // As ReadString, but std::nullopt when the value does not exist.
  std::optional<std::wstring> TryReadString(std::wstring_view name) const;
  // Writes a REG_SZ value. Throws Win32Error when it cannot be written.
  void WriteString(std::wstring_view name, std::wstring_view value);

  // A REG_DWORD value. A missing value or one of another type (or size) throws Win32Error
  // naming the value.
  int ReadInteger(std::wstring_view name) const;
  // As ReadInteger, but std::nullopt when the value does not exist (another type still throws).
  std::optional<int> TryReadInteger(std::wstring_view name) const;
  void WriteInteger(std::wstring_view name, int value);

  // Names of the values (the default value, when set, as "") and of the subkeys of the current key.
  std::vector<std::wstring> GetValueNames() const;
  std::vector<std::wstring> GetKeyNames() const;

  // Deletes a value of the current key; false when it does not exist or cannot be deleted.
  bool DeleteValue(std::wstring_view name);
  // Deletes the key named by path with all its subkeys; false when it does not exist or
  // cannot be deleted entirely. Closes the current key when it lay inside the deleted tree.
  bool DeleteKey(std::wstring_view path);

 private:
  struct Target {
    HKEY base;             // the key the subpath is opened from
    std::wstring subpath;  // NUL-terminated for the API
    std::wstring path;     // from the root, for messages and the current path
  };
  std::optional<Target> Resolve(std::wstring_view path) const;
  bool Open(std::wstring_view path, bool create, REGSAM access);
  bool Answer(long status) noexcept;
  // "HKEY_CURRENT_USER\Software\X" for messages.
  std::wstring Where() const;
  std::wstring Describe(std::wstring_view name) const;

  HKEY root_;
  REGSAM access_;
  UniqueHkey key_;
  std::wstring current_path_;
  unsigned long last_error_ = 0;
};

}  // namespace platform
