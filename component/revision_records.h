// The registry records of applied design revisions: under the add-in key, "\CommandBars"
// holds one integer per bar name and "\Controls" one per control's Office tag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnt {

inline constexpr std::wstring_view kBarRecords = L"\\CommandBars";
inline constexpr std::wstring_view kControlRecords = L"\\Controls";

// While one lives, the record keys stay open: a build of the module's bars
// reads and writes one record per bar and control, and would otherwise open and close its
// key for each. Nests; the keys close when the outermost one ends.
class RecordKeysKeptOpen {
 public:
  RecordKeysKeptOpen() noexcept;
  ~RecordKeysKeptOpen();
  RecordKeysKeptOpen(const RecordKeysKeptOpen&) = delete;
  RecordKeysKeptOpen& operator=(const RecordKeysKeptOpen&) = delete;
};

// Whether the revision recorded under key as name differs from revision. A key that does not
// open (it is not created for this), a missing value or one that is no integer differs.
bool StoredRevisionDiffers(const std::wstring& key, const std::wstring& name, int revision);
// The recorded revision, read without creating the key; none when key, value or an integer
// value is missing.
std::optional<int> RecordedRevision(const std::wstring& key, const std::wstring& name);
// Records revision as name under key (created when missing). Raises Win32Error when the key
// cannot be made or the value written.
void RecordRevision(const std::wstring& key, const std::wstring& name, int revision);
// Removes the record name under key, when both exist; never creates the key, never raises.
void ForgetRevision(const std::wstring& key, const std::wstring& name) noexcept;

}  // namespace vnt
