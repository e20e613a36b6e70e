// The component framework's test add-in, linked into the test program, and a fixture that
// runs it in a simulated host the way Office loads it from its add-in key.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component/vntAddIn.h"
#include "component_tests.h"
#include "gtest/gtest.h"
#include "office/command_bars.h"
#include "officesim/hosts/driver.h"
#include "tests/support/registry_redirect.h"

namespace component_test {

inline const std::wstring kProgId = L"vntComponentTests.TestAddIn";

// The module of the test add-in: what it holds is designed by the running test.
class TTestModule : public vnt::TvntCOMAddInModule {
 public:
  using Design = std::function<void(TTestModule&)>;
  explicit TTestModule(persist::Component* owner);
  ~TTestModule() override;

  // Designs every module made from now on; none: an empty module named "Test add-in".
  static void SetDesign(Design design);
  // The module of the current connection, null when none.
  static TTestModule* Current();

  // Adds a bar (as a stored form would restore it) with edit boxes captioned as given.
  vnt::TvntCommandBar& AddBar(const std::wstring& name, const std::vector<std::wstring>& captions = {});

  // What the life-cycle events and handlers saw, in order ("Initialize", ...), across
  // modules (a module dies at disconnection); cleared by the fixture.
  static std::vector<std::string>& Log();
  std::vector<std::wstring> options_pages;  // "app" / "folder" for each options page call
  std::function<void()> on_options_pages;   // runs in each options page call, when set
  void DoOptionsPagesAdd(vnt::TvntHostApplication& sender, const com::Variant& pages) override;
  void DoNameSpaceOptionsPagesAdd(vnt::TvntOutlookNameSpace& sender, const com::Variant& pages,
                                  const com::Variant& folder) override;
};

class TTestAddIn : public vnt::TvntAddin<TTestAddIn, IComponentTestAddIn> {
 public:
  using TvntAddin::TvntAddin;
  HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL* connected) override;
};

// The test add-in's factory, made once for the program.
vnt::TvntFactory& Factory();

// A simulated host with the test add-in registered under its add-in key.
class HostFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the add-in key for kind: LoadBehavior, and VNTStartMode unless none.
  void RegisterAddIn(office::TvntOfficeHostApp kind, int load_behavior = 3,
                     std::optional<std::wstring> start_mode = L"FIRSTSTART");
  std::wstring AddInKey(office::TvntOfficeHostApp kind) const { return Factory().AddInKey(kind); }
  std::optional<std::wstring> StartMode(office::TvntOfficeHostApp kind) const;
  // A driver of a host of kind that makes the test add-in in this process.
  std::unique_ptr<officesim::Driver> MakeDriver(office::TvntOfficeHostApp kind, officesim::DriverOptions options = {});
  // The active window's bars of the driver's host.
  static office::CommandBars HostBars(officesim::Driver& driver);
  // Error boxes shown so far, as their texts.
  static std::vector<std::wstring> DialogTexts(const officesim::Driver& driver);

  test::RedirectedRegistry registry_{test::RedirectedRegistry::kCurrentUser};
};

}  // namespace component_test
