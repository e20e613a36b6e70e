// The start-up log and the failure sink: off unless asked for, the phases and failures a
// framework hands it, one report per failure, and a file that keeps only the last runs.
#include "com/diagnostics.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "com/error.h"
#include "gtest/gtest.h"
#include "platform/registry.h"
#include "platform/startup_log.h"
#include "platform/text.h"

namespace {

const std::wstring kKey = L"\\Software\\vnt-tests\\diagnostics\\AddIns\\vntDiagTest.AddIn";

struct Recorded {
  std::vector<com::diag::Failure> failures;
  com::diag::FailureSink previous;
  Recorded() {
    previous = com::diag::SetFailureSink([this](const com::diag::Failure& f) { failures.push_back(f); });
  }
  ~Recorded() { com::diag::SetFailureSink(std::move(previous)); }
};

// Decide as a framework calls it: with the add-in key it opened, or none.
void Decide() {
  platform::Registry key(HKEY_CURRENT_USER, KEY_READ);
  com::diag::Decide(L"Excel", key.OpenKeyReadOnly(kKey) ? key.CurrentKey() : nullptr);
}

// A fresh log file and add-in key for each test; logging asked for by neither.
class Diagnostics : public testing::Test {
 protected:
  void SetUp() override {
    name_ = std::wstring(L"vntDiagTest.") + platform::FromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
    path_ = platform::StartupLogPath(name_);
    DeleteFileW(path_.c_str());
    platform::Registry().DeleteKey(kKey);
    SetEnvironmentVariableW(L"VNT_LOG", nullptr);
  }
  void TearDown() override {
    com::diag::EndSession();
    DeleteFileW(path_.c_str());
    platform::Registry().DeleteKey(kKey);
    SetEnvironmentVariableW(L"VNT_LOG", nullptr);
  }
  // A connection and start-up as the frameworks log it, with a failure dropped on the way.
  void RunSession() {
    com::diag::InPhase(L"connection", [&] { com::diag::BeginSession(name_); });
    com::diag::InPhase(L"start-up complete", [&] {
      Decide();
      com::diag::InPhase(L"bar TEST", [] {});
      try {
        throw com::Error(L"The control has gone.", E_FAIL);
      } catch (...) {
        com::diag::Swallowed(L"probing a control");
      }
    });
    com::diag::EndSession();
  }
  std::vector<std::vector<std::wstring>> Runs() const { return platform::ReadLogRuns(path_); }

  std::wstring name_;
  std::wstring path_;
};

bool HasLine(const std::vector<std::wstring>& run, const std::wstring& part) {
  return std::any_of(run.begin(), run.end(), [&](const std::wstring& l) { return l.find(part) != std::wstring::npos; });
}

TEST_F(Diagnostics, WritesNothingUnlessAskedFor) {
  const Recorded recorded;
  RunSession();
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  // The sink sees the dropped failure all the same.
  ASSERT_EQ(recorded.failures.size(), 1u);
  EXPECT_EQ(recorded.failures[0].where, L"probing a control");
  EXPECT_EQ(recorded.failures[0].message, L"The control has gone.");
  EXPECT_EQ(recorded.failures[0].code, E_FAIL);
  EXPECT_TRUE(recorded.failures[0].swallowed);
}

TEST_F(Diagnostics, TheAddInKeyOrTheEnvironmentTurnsItOn) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way == 0 ? "VNTLog = 1 (integer)" : way == 1 ? "VNTLog = \"1\"" : "VNT_LOG=1");
    DeleteFileW(path_.c_str());
    platform::Registry key;
    ASSERT_TRUE(key.OpenKey(kKey, true));
    if (way == 0) key.WriteInteger(L"VNTLog", 1);
    if (way == 1) key.WriteString(L"VNTLog", L"1");
    if (way == 2) SetEnvironmentVariableW(L"VNT_LOG", L"1");
    RunSession();
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::wstring>& run = runs[0];
    EXPECT_NE(run[0].find(name_ + L" in Excel"), std::wstring::npos) << platform::ToUtf8(run[0]);
    EXPECT_TRUE(HasLine(run, L"connection: "));
    EXPECT_TRUE(HasLine(run, L"  bar TEST: "));  // nested in the start-up
    EXPECT_TRUE(HasLine(run, L"start-up complete: "));
    EXPECT_TRUE(HasLine(run, L"start-up total: "));
    EXPECT_TRUE(HasLine(run, L"swallowed in probing a control: The control has gone. (0x80004005)"));
    EXPECT_TRUE(HasLine(run, L"session ends"));
    key.DeleteValue(L"VNTLog");
    SetEnvironmentVariableW(L"VNT_LOG", nullptr);
  }
  platform::Registry key;
  ASSERT_TRUE(key.OpenKey(kKey, true));
  key.WriteInteger(L"VNTLog", 0);
  DeleteFileW(path_.c_str());
  RunSession();
  EXPECT_TRUE(Runs().empty()) << "VNTLog = 0 is off";
}

TEST_F(Diagnostics, AFailureLeavingNestedPhasesIsReportedOnce) {
  const Recorded recorded;
  SetEnvironmentVariableW(L"VNT_LOG", L"1");
  com::diag::BeginSession(name_);
  Decide();
  EXPECT_THROW(com::diag::InPhase(L"start-up complete", [] {
                 com::diag::InPhase(L"bar TEST", [] { throw std::runtime_error("no bars"); });
               }),
               std::runtime_error);
  com::diag::EndSession();
  ASSERT_EQ(recorded.failures.size(), 1u);
  EXPECT_EQ(recorded.failures[0].where, L"start-up complete");
  EXPECT_FALSE(recorded.failures[0].swallowed);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(HasLine(runs[0], L"bar TEST: "));
  EXPECT_TRUE(HasLine(runs[0], L"failed: no bars"));
  EXPECT_TRUE(HasLine(runs[0], L"failed in start-up complete: no bars"));
  // A phase's result passes through.
  EXPECT_EQ(com::diag::InPhase(L"event", [] { return S_FALSE; }), S_FALSE);
}

TEST_F(Diagnostics, ARecordedFailureIsWrittenWithLoggingOff) {
  try {
    throw com::Error(L"The registration process has been canceled.", 31105);
  } catch (...) {
    com::diag::RecordFailure(name_, L"registration");
  }
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(HasLine(runs[0], L"failed in registration: The registration process has been canceled. (31105)"));
}

TEST_F(Diagnostics, TheFileKeepsTheLastRuns) {
  for (int run = 1; run <= 8; ++run) {
    ASSERT_TRUE(platform::BeginLogRun(path_, L"run " + std::to_wstring(run)));
    ASSERT_TRUE(platform::AppendLogLine(path_, L"line of run " + std::to_wstring(run)));
  }
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), platform::kLogRuns);
  EXPECT_EQ(runs.front()[0], L"run 4");
  EXPECT_EQ(runs.back()[0], L"run 8");
  EXPECT_EQ(runs.back()[1], L"line of run 8");
}

TEST_F(Diagnostics, ARunStopsGrowingAtItsLineLimit) {
  SetEnvironmentVariableW(L"VNT_LOG", L"1");
  com::diag::BeginSession(name_);
  Decide();
  for (size_t i = 0; i < platform::kLogLinesPerRun + 50; ++i) com::diag::Note(L"event");
  com::diag::EndSession();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].size(), platform::kLogLinesPerRun + 1);  // the header and the lines up to the limit
  EXPECT_EQ(runs[0].back(), L"(the run's later lines are left out)");
}

}  // namespace
