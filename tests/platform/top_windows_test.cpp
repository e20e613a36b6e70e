#include "platform/top_windows.h"

#include <windows.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/unique_window.h"
#include "platform/text.h"
#include "tests/platform/case_name.h"

namespace {

using platform::UniqueWindow;

// A window class of the test's own, unregistered when the test ends.
class WindowClass {
 public:
  explicit WindowClass(std::wstring name) : name_(std::move(name)) {
    WNDCLASSW info{};
    info.lpfnWndProc = DefWindowProcW;
    info.hInstance = GetModuleHandleW(nullptr);
    info.lpszClassName = name_.c_str();
    registered_ = RegisterClassW(&info) != 0;
    error_ = GetLastError();
  }
  ~WindowClass() {
    if (registered_) UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
  }
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  bool registered() const { return registered_; }
  unsigned long error() const { return error_; }
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
  bool registered_ = false;
  unsigned long error_ = 0;
};

UniqueWindow MakeWindow(const std::wstring& class_name, HWND parent = nullptr) {
  const DWORD style = parent != nullptr ? WS_CHILD : WS_OVERLAPPED;
  return UniqueWindow(CreateWindowExW(0, class_name.c_str(), L"test window", style, 0, 0, 50, 50, parent, nullptr,
                                      GetModuleHandleW(nullptr), nullptr));
}

// The longest class name the system registers: 255 characters.
std::wstring LongestName() { return L"XLMAIN" + std::wstring(255 - 6, L'L'); }

class TopWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& window_class : classes_) ASSERT_TRUE(window_class->registered()) << window_class->error();
    for (const auto& window_class : classes_) {
      windows_.push_back(MakeWindow(window_class->name()));
      ASSERT_TRUE(windows_.back());
    }
  }

  HWND WindowOf(const std::wstring& class_name) const {
    for (size_t i = 0; i < classes_.size(); ++i) {
      if (classes_[i]->name() == class_name) return windows_[i].get();
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<WindowClass>> classes_ = [] {
    std::vector<std::unique_ptr<WindowClass>> classes;
    for (const std::wstring& name :
         {std::wstring(L"XLMAIN"), std::wstring(L"XLMAINX"), std::wstring(L"VNT Other"), LongestName()}) {
      classes.push_back(std::make_unique<WindowClass>(name));
    }
    return classes;
  }();
  std::vector<UniqueWindow> windows_;  // after the classes: destroyed first
};

TEST_F(TopWindowsTest, ListsTheThreadsWindowsWithTheirClassNames) {
  const std::vector<platform::TopWindow> found = platform::ThreadTopWindows();
  for (size_t i = 0; i < windows_.size(); ++i) {
    const auto match = std::find_if(found.begin(), found.end(),
                                    [&](const platform::TopWindow& top) { return top.window == windows_[i].get(); });
    ASSERT_NE(match, found.end()) << platform::ToUtf8(classes_[i]->name());
    EXPECT_EQ(match->class_name, classes_[i]->name());
  }
}

struct FindCase {
  const char* what;
  std::wstring searched;
  std::wstring expected_class;  // empty: nothing found
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.what; }

class FindThreadTopWindowTest : public TopWindowsTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindThreadTopWindowTest, MatchesTheWholeNameExactly) {
  const FindCase& c = GetParam();
  const HWND expected = c.expected_class.empty() ? nullptr : WindowOf(c.expected_class);
  ASSERT_TRUE(c.expected_class.empty() || expected != nullptr);
  EXPECT_EQ(platform::FindThreadTopWindow(c.searched), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, FindThreadTopWindowTest,
                         testing::Values(FindCase{"exact", L"XLMAIN", L"XLMAIN"},
                                         FindCase{"another exact", L"XLMAINX", L"XLMAINX"},
                                         FindCase{"other case", L"xlmain", L""}, FindCase{"prefix", L"XLMAI", L""},
                                         FindCase{"with a space", L"VNT Other", L"VNT Other"},
                                         FindCase{"empty", L"", L""},
                                         FindCase{"longest class name, read whole", LongestName(), LongestName()},
                                         FindCase{"one longer than the buffer holds", LongestName() + L"L", L""},
                                         FindCase{"far longer", LongestName() + std::wstring(100, L'L'), L""}),
                         [](const testing::TestParamInfo<FindCase>& info) { return test::CaseName(info.param.what); });

TEST_F(TopWindowsTest, IgnoresChildWindowsAndOtherThreads) {
  WindowClass child_class(L"VNT Child");
  WindowClass foreign_class(L"VNT Foreign");
  ASSERT_TRUE(child_class.registered() && foreign_class.registered());
  UniqueWindow child = MakeWindow(child_class.name(), windows_.front().get());
  ASSERT_TRUE(child);
  EXPECT_EQ(platform::FindThreadTopWindow(child_class.name()), nullptr);

  std::promise<std::pair<HWND, HWND>> created;  // the window, and what its thread found
  std::promise<void> checked;
  std::thread other([&] {
    UniqueWindow window = MakeWindow(foreign_class.name());
    created.set_value({window.get(), platform::FindThreadTopWindow(foreign_class.name())});
    checked.get_future().wait();
  });
  const auto [foreign, found_there] = created.get_future().get();
  EXPECT_NE(foreign, nullptr);
  EXPECT_EQ(found_there, foreign);
  EXPECT_EQ(platform::FindThreadTopWindow(foreign_class.name()), nullptr);
  checked.set_value();
  other.join();
}

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The system refuses class names over 255 characters, so no window has a name the 256-character
// buffer would cut; should one ever register, the search must still not match a cut name.
TEST(TopWindows, ClassNameLongerThanTheBuffer) {
  if (RunsUnderWine()) {
    // Seen with Wine 8.0: RegisterClassW fails with a 300-character name, but corrupts the
    // process heap doing so (the program aborts soon after).
    GTEST_SKIP() << "Wine corrupts its heap when asked to register a class name over 256 characters";
  }
  const std::wstring name = L"XLMAIN" + std::wstring(300, L'L');
  WindowClass window_class(name);
  if (!window_class.registered()) {
    GTEST_SKIP() << "the system refuses a class name of " << name.size() << " characters (error "
                 << window_class.error() << "), so no window can have one";
  }
  UniqueWindow window = MakeWindow(name);
  ASSERT_TRUE(window);
  EXPECT_EQ(platform::FindThreadTopWindow(name), nullptr);
  EXPECT_EQ(platform::FindThreadTopWindow(name.substr(0, platform::kClassNameBuffer - 1)), window.get());
}

}  // namespace
