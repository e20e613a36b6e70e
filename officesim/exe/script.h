// The host programs' script language: lines read from a file or a pipe, split into words,
// and the argument forms commands share (control queries, numbers, HRESULTs).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "officesim/commandbars/command_bars.h"

namespace officesim {

// A bad script line: the message says what is wrong; the script goes on with the next line.
class ScriptError {
 public:
  explicit ScriptError(std::wstring message) : message_(std::move(message)) {}
  const std::wstring& message() const noexcept { return message_; }

 private:
  std::wstring message_;
};

// Reads UTF-8 lines from a file or pipe as they arrive, so a person may type a script.
class LineReader {
 public:
  // Reads from input (not owned).
  explicit LineReader(HANDLE input) noexcept : input_(input) {}

  // The next line without its line end ("\n" or "\r\n") and without a leading byte-order
  // mark; none at the end of the input (a read error counts as the end).
  std::optional<std::wstring> Next();

 private:
  bool Fill();

  HANDLE input_;
  std::string pending_;
  bool at_end_ = false;
  bool first_ = true;
};

// True for a line with nothing to run: blank, or a comment ('#' as its first non-blank).
bool IsBlankOrComment(std::wstring_view line);

// Splits a line at blanks. A double quote starts or ends quoted text, in which blanks are
// kept and \" and \\ stand for " and \; quoted text may be part of a word (caption:"Save As").
// "" is an empty word. ScriptError for quoted text left open.
std::vector<std::wstring> SplitWords(std::wstring_view line);

// tag:<tag>, caption:<caption> or bar:<bar name>/<position>[/<position>...].
ControlQuery ParseQuery(const std::wstring& word);

// A decimal integer, named by what in its error.
long ParseInteger(const std::wstring& word, std::wstring_view what);

// An HRESULT in hexadecimal with its 0x: 0x800A01A8.
HRESULT ParseHresult(const std::wstring& word);

}  // namespace officesim
