#include "officesim/exe/script.h"

#include "platform/text.h"

namespace officesim {

std::optional<std::wstring> LineReader::Next() {
  size_t end = pending_.find('\n');
  while (end == std::string::npos && Fill()) end = pending_.find('\n');
  if (end == std::string::npos && pending_.empty()) return std::nullopt;
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end == std::string::npos ? pending_.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (first_ && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  first_ = false;
  return platform::FromUtf8(line);
}

bool LineReader::Fill() {
  if (at_end_ || input_ == nullptr || input_ == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD read = 0;
  // A pipe whose writer closed reports ERROR_BROKEN_PIPE: the end of the script.
  if (!ReadFile(input_, buffer, sizeof buffer, &read, nullptr) || read == 0) {
    at_end_ = true;
    return false;
  }
  pending_.append(buffer, read);
  return true;
}

bool IsBlankOrComment(std::wstring_view line) {
  const size_t first = line.find_first_not_of(L" \t");
  return first == std::wstring_view::npos || line[first] == L'#';
}

std::vector<std::wstring> SplitWords(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::wstring word;
  bool in_word = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const wchar_t c = line[i];
    if (quoted && c == L'\\' && i + 1 < line.size() && (line[i + 1] == L'"' || line[i + 1] == L'\\')) {
      word += line[++i];
    } else if (c == L'"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) throw ScriptError(L"a quoted text is not closed");
  if (in_word) words.push_back(word);
  return words;
}

namespace {

bool StartsWith(const std::wstring& word, std::wstring_view prefix) {
  return word.size() >= prefix.size() && word.compare(0, prefix.size(), prefix) == 0;
}

bool IsNumber(std::wstring_view text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// "Worksheet Menu Bar/1/2": the positions are the numbers after the last '/'s, so a bar
// name may hold a '/' of its own.
ControlQuery ParsePlace(const std::wstring& place) {
  ControlQuery query;
  std::wstring rest = place;
  std::vector<int> reversed;
  for (size_t slash = rest.rfind(L'/'); slash != std::wstring::npos && IsNumber(rest.substr(slash + 1));
       slash = rest.rfind(L'/')) {
    reversed.push_back(static_cast<int>(ParseInteger(rest.substr(slash + 1), L"a position")));
    rest.erase(slash);
  }
  if (rest.empty() || reversed.empty()) {
    throw ScriptError(L"a place is written bar:<bar name>/<position>[/<position>...], not \"bar:" + place + L"\"");
  }
  for (int position : reversed) {
    if (position < 1) throw ScriptError(L"positions count from 1");
  }
  query.bar = rest;
  query.position.assign(reversed.rbegin(), reversed.rend());
  return query;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

ControlQuery ParseQuery(const std::wstring& word) {
  ControlQuery query;
  if (StartsWith(word, L"tag:") && word.size() > 4) {
    query.tag = word.substr(4);
  } else if (StartsWith(word, L"caption:") && word.size() > 8) {
    query.caption = word.substr(8);
  } else if (StartsWith(word, L"bar:")) {
    query = ParsePlace(word.substr(4));
  } else {
    throw ScriptError(L"a control is found by tag:<tag>, caption:<caption> or bar:<bar name>/<position>, not \"" +
                      word + L"\"");
  }
  return query;
}

long ParseInteger(const std::wstring& word, std::wstring_view what) {
  const bool negative = !word.empty() && word[0] == L'-';
  const std::wstring_view digits = std::wstring_view(word).substr(negative ? 1 : 0);
  if (!IsNumber(digits) || digits.size() > 9) {
    throw ScriptError(std::wstring(what) + L" is a whole number, not \"" + word + L"\"");
  }
  const long value = std::stol(std::wstring(digits));
  return negative ? -value : value;
}

HRESULT ParseHresult(const std::wstring& word) {
  std::wstring_view digits = word;
  // The 0x keeps an HRESULT apart from a call count in "fail Name 2 0x80004005".
  bool valid = digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X');
  if (valid) digits.remove_prefix(2);
  valid = valid && digits.size() <= 8;
  unsigned long value = 0;
  for (wchar_t c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      valid = false;
      break;
    }
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  if (!valid) throw ScriptError(L"an HRESULT is written in hexadecimal (0x80004005), not \"" + word + L"\"");
  return static_cast<HRESULT>(value);
}

}  // namespace officesim
