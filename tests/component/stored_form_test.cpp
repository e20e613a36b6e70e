// The module's stored form with its bars and controls of several kinds: written and read back
// whole, the exact bytes of the control lists, and the errors of malformed forms.
#include <cstdint>
#include <string>
#include <vector>

#include "component/vntAddIn.h"
#include "gtest/gtest.h"
#include "persist/error.h"
#include "persist/reader.h"
#include "persist/writer.h"
#include "platform/text.h"
#include "tests/component/fixture.h"

namespace {

using vnt::TvntCOMAddInModule;
using vnt::TvntCommandBar;

std::vector<std::uint8_t> Written(const TvntCOMAddInModule& module) {
  persist::Writer writer(vnt::SystemTextConverter());
  writer.WriteRoot(module);
  return writer.bytes();
}

bool Contains(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

std::vector<std::uint8_t> Named(const std::string& name, std::vector<std::uint8_t> value) {
  std::vector<std::uint8_t> out(name.size() + 1);
  out[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), out.begin() + 1);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

TEST(StoredForm, BarsAndControlsOfEveryKindComeBackAsTheyWereWritten) {
  TvntCOMAddInModule written;
  written.SetName("AddInModule");
  written.SetAddInName("Round trip");
  auto& bar = written.CreateComponent<TvntCommandBar>();
  bar.SetName("CmdBar");
  bar.SetCommandBarName(L"TEST VNT 2");
  bar.PropertyChanged = 7;
  const std::int32_t kinds[] = {vnt::ckEdit, vnt::ckComboBox, vnt::ckDropDownList, vnt::ckEdit};
  for (std::int32_t kind : kinds) {
    auto& control = bar.Controls().AddControl(kind);
    control.SetCaption(L"Caption " + std::to_wstring(bar.Controls().Count()));
    control.PropertyChanged = static_cast<std::int32_t>(bar.Controls().Count()) * 100;
  }
  auto& combo = dynamic_cast<vnt::TvntCustomCommandBarComboBox&>(bar.Controls().Items(1));
  combo.Items().Add("alpha");
  combo.Items().Add("beta");
  combo.SetDropdownLines(5);
  combo.SetText(L"w\u00e9de");
  bar.Controls().Items(3).Before = 2;
  written.CreateComponent<TvntCommandBar>().SetName("Empty");

  TvntCOMAddInModule read;
  read.LoadForm(Written(written));
  ASSERT_EQ(read.component_count(), 2u);
  auto& read_bar = dynamic_cast<TvntCommandBar&>(read.component(0));
  EXPECT_EQ(read_bar.CommandBarName(), L"TEST VNT 2");
  EXPECT_EQ(read_bar.PropertyChanged, 7);
  ASSERT_EQ(read_bar.Controls().Count(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& control = read_bar.Controls().Items(i);
    const auto& original = bar.Controls().Items(i);
    EXPECT_EQ(control.ControlKind(), kinds[i]);
    EXPECT_EQ(control.Caption(), original.Caption());
    EXPECT_EQ(control.OfficeTag(), original.OfficeTag());
    EXPECT_EQ(control.PropertyChanged, original.PropertyChanged);
    EXPECT_EQ(control.Before, original.Before);
  }
  const auto& read_combo = dynamic_cast<const vnt::TvntCustomCommandBarComboBox&>(read_bar.Controls().Items(1));
  EXPECT_EQ(read_combo.Items().lines(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(read_combo.DropdownLines(), 5);
  EXPECT_EQ(read_combo.Text(), L"w\u00e9de");
  EXPECT_EQ(Written(read), Written(written)) << "and writes the same bytes again";
}

TEST(StoredForm, AnEmptyBarWritesItsEmptyControlList) {
  TvntCOMAddInModule module;
  module.CreateComponent<TvntCommandBar>().SetName("Empty");
  const std::vector<std::uint8_t> bytes = Written(module);
  EXPECT_TRUE(Contains(bytes, Named("ButtonTypes", {0x0A, 4, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_TRUE(Contains(bytes, Named("Buttons", {0x0E, 0x00})));
  EXPECT_TRUE(Contains(bytes, Named("PropertyChanged", {0x02, 0x00})));
}

// A form with one bar whose control lists are given as raw values.
std::vector<std::uint8_t> FormWithLists(std::vector<std::uint8_t> types, std::vector<std::uint8_t> buttons) {
  std::vector<std::uint8_t> form{'T', 'P', 'F', '0'};
  auto text = [&](const std::string& s) {
    form.push_back(static_cast<std::uint8_t>(s.size()));
    form.insert(form.end(), s.begin(), s.end());
  };
  text("TvntCOMAddInModule");
  text("M");
  form.push_back(0);
  text("TvntCommandBar");
  text("Bar");
  text("ButtonTypes");
  form.insert(form.end(), types.begin(), types.end());
  text("Buttons");
  form.insert(form.end(), buttons.begin(), buttons.end());
  form.insert(form.end(), {0, 0, 0});
  return form;
}

std::vector<std::uint8_t> OneEditType() { return {0x0A, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; }

TEST(StoredForm, AnItemOrderNumberIsSkipped) {
  // Buttons: collection, order number 5, one item with Tag = 9.
  const std::vector<std::uint8_t> buttons{0x0E, 0x02, 0x05, 0x01, 3, 'T', 'a', 'g', 0x02, 0x09, 0x00, 0x00};
  TvntCOMAddInModule module;
  module.LoadForm(FormWithLists(OneEditType(), buttons));
  auto& bar = dynamic_cast<TvntCommandBar&>(module.component(0));
  ASSERT_EQ(bar.Controls().Count(), 1u);
  EXPECT_EQ(bar.Controls().Items(0).Tag, 9);
  EXPECT_EQ(bar.Controls().Items(0).ControlKind(), vnt::ckEdit);
}

TEST(StoredForm, MalformedControlListsAreRefusedWithWhatWasWrong) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> types;
    std::vector<std::uint8_t> buttons;
    const char* message;
  };
  const std::vector<std::uint8_t> two_items{0x0E, 0x01, 0x00, 0x01, 0x00, 0x00};
  const Case cases[] = {
      {"more items than kinds", OneEditType(), two_items, "more controls than ButtonTypes lists"},
      {"a kind outside 0 to 4", {0x0A, 8, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}, {0x0E, 0x01, 0x00, 0x00}, "none of 0 to 4"},
      {"a count beyond the payload", {0x0A, 8, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}, {0x0E, 0x00}, "shorter than its count"},
      {"no count", {0x0A, 2, 0, 0, 0, 1, 0}, {0x0E, 0x00}, "no count"},
      {"a truncated list", OneEditType(), {0x0E, 0x01}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TvntCOMAddInModule module;
    try {
      module.LoadForm(FormWithLists(c.types, c.buttons));
      ADD_FAILURE() << "the form was taken";
    } catch (const persist::Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(module.component_count(), 0u) << "nothing half-read stays";
  }
  // Every truncation of a good form fails cleanly.
  const std::vector<std::uint8_t> good = FormWithLists(OneEditType(), {0x0E, 0x01, 0x00, 0x00});
  for (size_t size = 0; size < good.size(); ++size) {
    TvntCOMAddInModule module;
    EXPECT_THROW(module.LoadForm(std::span(good.data(), size)), persist::Error) << size;
  }
}

class CorruptFormTest : public component_test::HostFixture {};

TEST_F(CorruptFormTest, ACorruptFormFailsTheConnectionWithItsMessage) {
  component_test::TTestModule::SetDesign([](component_test::TTestModule& module) {
    const std::vector<std::uint8_t> corrupt{'T', 'P', 'F', '0', 3, 'B', 'a', 'd'};
    module.LoadForm(corrupt);
  });
  RegisterAddIn(office::ohaExcel);
  auto driver = MakeDriver(office::ohaExcel);
  driver->Start();
  const std::vector<officesim::ExtensibilityCall>& calls = driver->host().ExtensibilityLog();
  bool failed = false;
  for (const officesim::ExtensibilityCall& call : calls) {
    if (call.method != L"OnConnection") continue;
    failed = FAILED(call.result);
    EXPECT_NE(call.description.find(L"at byte"), std::wstring::npos) << platform::ToUtf8(call.description);
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(DialogTexts(*driver), std::vector<std::wstring>{});
}

}  // namespace
