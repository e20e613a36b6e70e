/*
 * Tests the clipboard helpers on the real system clipboard: text in and out, bitmaps handed over
 * as copies, the guard that puts earlier text back, and the retries while another thread has the
 * clipboard open. The fixture plants a known text before each test body, and PutRaw goes around
 * the helpers to store data they would not write themselves. An OpenedClipboard holds the
 * clipboard for its lifetime, so the tests keep it to a temporary or a narrow scope before
 * anything opens the clipboard again.
 */
#include "platform/clipboard.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "platform/unique_window.h"
#include "platform/win32_error.h"
#include "tests/platform/case_name.h"

namespace {

using namespace std::chrono_literals;
using platform::Bitmap;
using platform::OpenedClipboard;

// The clipboard is shared with everything on the display: each test starts from a known
// content and the text found before the test is put back afterwards.
class ClipboardTest : public testing::Test {
 protected:
  // Runs after the fixture is constructed, so saved_ has already taken the earlier text when this
  // overwrites it. Doing this in a constructor of a member declared before saved_ would lose that
  // text.
  void SetUp() override { platform::SetClipboardText(L"before the test"); }

  static bool Holds(UINT format) {
    OpenedClipboard clipboard;
    return IsClipboardFormatAvailable(format) != FALSE;
  }

  platform::SavedClipboardText saved_;
};

// Puts raw bytes on the clipboard in a format, as another program might.
void PutRaw(UINT format, const void* data, size_t size) {
  OpenedClipboard clipboard;
  clipboard.Empty();
  // SetClipboardData needs movable global memory. If it succeeds the system owns the block and it
  // must not be freed here; only the failure path below frees it.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  ASSERT_NE(memory, nullptr);
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory) == nullptr) {
    GlobalFree(memory);
    FAIL() << "SetClipboardData failed: " << GetLastError();
  }
}

struct TextCase {
  const char* what;
  std::wstring text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.what; }

// ClipboardTest is already a testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ClipboardText : public ClipboardTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ClipboardText, RoundTrips) {
  platform::SetClipboardText(GetParam().text);
  // The result is an optional: for the empty case it must hold an empty string, which differs from
  // the nullopt that means no text.
  EXPECT_EQ(platform::ReadClipboardText(), GetParam().text);
  EXPECT_TRUE(Holds(CF_UNICODETEXT));
}

INSTANTIATE_TEST_SUITE_P(Texts, ClipboardText,
                         testing::Values(TextCase{"plain", L"OnChange 1. Value = abc"}, TextCase{"empty", L""},
                                         TextCase{"outside the code page", L"\x4E2D\x6587 \x00E9 \xD83D\xDE00"},
                                         TextCase{"long", std::wstring(100000, L'x')},
                                         TextCase{"lines", L"one\r\ntwo\r\n"}),
                         [](const testing::TestParamInfo<TextCase>& info) { return test::CaseName(info.param.what); });

TEST_F(ClipboardTest, EmptyClipboardHasNoText) {
  // The temporary closes the clipboard at the end of this statement, before the next line reads
  // it.
  OpenedClipboard().Empty();
  EXPECT_EQ(platform::ReadClipboardText(), std::nullopt);
}

TEST_F(ClipboardTest, TextWithANulIsRefusedAndTheClipboardKept) {
  // The explicit length 3 keeps the NUL inside the string; without it the string would end after
  // "a". The refusal has to come before the clipboard is emptied, or the old text would be gone.
  EXPECT_THROW(platform::SetClipboardText(std::wstring(L"a\0b", 3)), platform::Win32Error);
  EXPECT_EQ(platform::ReadClipboardText(), L"before the test");
}

TEST_F(ClipboardTest, ReadsTextOtherProgramsPutThere) {
  const char ansi[] = "ANSI text";
  PutRaw(CF_TEXT, ansi, sizeof ansi);
  EXPECT_EQ(platform::ReadClipboardText(), L"ANSI text");

  // A block without a NUL is read no further than its end. (Wine terminates such a block
  // itself, over its last character: it reads "ab" there.)
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  PutRaw(CF_UNICODETEXT, unterminated, sizeof unterminated);
  const std::optional<std::wstring> text = platform::ReadClipboardText();
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(L"ab")) << platform::ToUtf8(*text);
  // Accepts both "ab" and "abc", but nothing read from beyond the three characters stored.
  EXPECT_LE(text->size(), 3u);

  const wchar_t embedded[] = L"ab\0cd";
  PutRaw(CF_UNICODETEXT, embedded, sizeof embedded);
  EXPECT_EQ(platform::ReadClipboardText(), L"ab");
}

TEST_F(ClipboardTest, SavedTextComesBack) {
  {
    platform::SavedClipboardText saved;
    EXPECT_EQ(saved.text(), L"before the test");
    platform::SetClipboardText(L"meanwhile");
  }
  EXPECT_EQ(platform::ReadClipboardText(), L"before the test");
}

TEST_F(ClipboardTest, SavedTextComesBackWhenAnExceptionUnwinds) {
  try {
    platform::SavedClipboardText saved;
    platform::SetClipboardBitmap(Bitmap::CreateDib(4, 4));
    // Unwinding destroys saved before the handler is entered, so the text is back by the time the
    // checks run.
    throw std::runtime_error("PasteFace failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(platform::ReadClipboardText(), L"before the test");
  EXPECT_FALSE(Holds(CF_BITMAP));
}

TEST_F(ClipboardTest, WithoutTextBeforeTheClipboardIsEmptiedAfter) {
  OpenedClipboard().Empty();
  {
    platform::SavedClipboardText saved;
    // With no text to put back, the guard must still empty the clipboard, or the bitmap set below
    // would remain.
    EXPECT_EQ(saved.text(), std::nullopt);
    platform::SetClipboardBitmap(Bitmap::CreateDib(4, 4));
  }
  EXPECT_FALSE(Holds(CF_BITMAP));
  EXPECT_EQ(platform::ReadClipboardText(), std::nullopt);
}

TEST_F(ClipboardTest, ExplicitRestoreHappensOnce) {
  {
    platform::SavedClipboardText saved;
    platform::SetClipboardText(L"meanwhile");
    saved.Restore();
    EXPECT_EQ(platform::ReadClipboardText(), L"before the test");
    // Text set after Restore must survive the end of the block: the destructor may not restore a
    // second time.
    platform::SetClipboardText(L"after the restore");
  }
  EXPECT_EQ(platform::ReadClipboardText(), L"after the restore");
}

TEST_F(ClipboardTest, BitmapGoesOnAsACopy) {
  Bitmap picture = Bitmap::CreateDib(3, 2);
  picture.Fill(RGB(255, 0, 255));
  // Marks the last pixel with three different channel values, so that flipped rows or swapped
  // channels show in the pasted copy.
  picture.SetPixel(2, 1, RGB(1, 2, 3));
  platform::SetClipboardBitmap(picture);

  EXPECT_TRUE(Holds(CF_BITMAP));
  EXPECT_EQ(platform::ReadClipboardText(), std::nullopt);  // the bitmap replaced the text
  {
    OpenedClipboard clipboard;
    EXPECT_NE(GetClipboardData(CF_BITMAP), picture.get());
  }
  // Ours stays ours: still usable, and changing it leaves the clipboard's alone.
  picture.Fill(RGB(0, 0, 0));
  // The clipboard closes at the end of this statement, yet the bitmap is used below, so ReadBitmap
  // must return one that does not depend on it staying open.
  const Bitmap pasted = OpenedClipboard().ReadBitmap();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted.width(), 3);
  EXPECT_EQ(pasted.height(), 2);
  EXPECT_EQ(pasted.Pixel(0, 0), RGB(255, 0, 255));
  EXPECT_EQ(pasted.Pixel(2, 1), RGB(1, 2, 3));
  EXPECT_EQ(picture.Pixel(2, 1), RGB(0, 0, 0));
}

TEST_F(ClipboardTest, NoBitmapReadsAsEmpty) { EXPECT_FALSE(OpenedClipboard().ReadBitmap()); }

struct HeldCase {
  const char* what;
  std::chrono::milliseconds held_for;
  int attempts;
  bool opens;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.what; }

class ClipboardHeld : public ClipboardTest, public testing::WithParamInterface<HeldCase> {};

// Another thread with its own window stands in for another program holding the clipboard.
TEST_P(ClipboardHeld, RetriesThenGivesUpClearly) {
  const HeldCase& c = GetParam();
  std::promise<void> opened;
  std::thread holder([&] {
    platform::UniqueWindow window(
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    const bool held = OpenClipboard(window.get()) != FALSE;
    // Signalled whether or not the clipboard was opened, so the main thread cannot wait for ever.
    // The clipboard is then closed on the thread that opened it, and the window is destroyed on
    // the thread that made it, as Windows requires.
    opened.set_value();
    std::this_thread::sleep_for(c.held_for);
    if (held) CloseClipboard();
  });
  opened.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  try {
    // 50 attempts 20 ms apart span about a second, well past the 150 ms hold. Three attempts are
    // over after some 60 ms, long before the 500 ms hold ends.
    OpenedClipboard clipboard(nullptr, c.attempts, 20ms);
    EXPECT_TRUE(c.opens) << "opened while held";
    // The clock starts a little after the holder took the clipboard, so the measured wait can fall
    // short of the full hold; 30 ms allows for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, c.held_for - 30ms);
  } catch (const platform::Win32Error& error) {
    EXPECT_FALSE(c.opens) << error.what();
    EXPECT_EQ(error.code(), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_NE(error.message().find(L"clipboard"), std::wstring::npos);
  }
  // Needed on both outcomes: the thread uses locals of this test by reference, and destroying a
  // std::thread that was not joined ends the program.
  holder.join();
}

INSTANTIATE_TEST_SUITE_P(Holders, ClipboardHeld,
                         testing::Values(HeldCase{"released while retrying", 150ms, 50, true},
                                         HeldCase{"held past every attempt", 500ms, 3, false}),
                         [](const testing::TestParamInfo<HeldCase>& info) { return test::CaseName(info.param.what); });

}  // namespace
