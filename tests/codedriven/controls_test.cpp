// Bars and controls made by code: the unfinished or left-over controls made anew, missing
// bars, the hosts that refuse or offer no bars, button faces, and the record of what was made.
#include <string>
#include <vector>

#include "office/office_iids.h"
#include "officesim/commandbars/bar_store.h"
#include "officesim/trace.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/codedriven/support.h"
#include "tests/support/test_support.h"

namespace codedriven_test {
namespace {

using office::ohaExcel;
using officesim::Driver;

class ControlsTest : public CodeDrivenTest {};

TEST_F(ControlsTest, AFirstStartThatFindsEditBoxesOfAnEarlierInstallationMakesThemAnewAndRecordsTheBar) {
  RegisterByHand(ohaExcel, kEdits);
  {
    Driver first(ohaExcel, KeepingBars());
    first.Start();
    Control(BarsOf(first), office::msoControlEdit, L"TAG_EDIT_1").SetCaption(L"Renamed by the user");
    first.Quit();
  }
  SetValue(ohaExcel, kEdits, L"VNTStartMode", L"FIRSTSTART");  // registered again
  SetValue(ohaExcel, kEdits, L"CmdBars", L"");
  SetValue(ohaExcel, kEdits, L"CtrlTags", L"");
  Driver second(ohaExcel, KeepingBars());
  second.Start();
  const office::CommandBars bars = BarsOf(second);
  const office::CommandBarControl edit = Control(bars, office::msoControlEdit, L"TAG_EDIT_1");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit.Caption(), L"Caption 1") << "deleted and made anew";
  EXPECT_EQ(Bar(bars, L"TEST VNT 1").Controls().Count(), 2) << "one control per tag";
  // The inner call connects the new control, then the outer one connects it again.
  const com::Dispatch probe = Probe(second, kEdits);
  EXPECT_EQ(Text(probe, L"ControlListText"), L"EDT:TAG_EDIT_1#0|EDT:TAG_EDIT_1#1|EDT:TAG_EDIT_2#2|EDT:TAG_EDIT_2#3");
  EXPECT_EQ(edit.Parameter(), L"1");
  EXPECT_EQ(Value(ohaExcel, kEdits, L"CtrlTags"), L"EDT:TAG_EDIT_1\\EDT:TAG_EDIT_2\\");
  EXPECT_EQ(Value(ohaExcel, kEdits, L"CmdBars"), L"TEST VNT 1\\") << "the bar found is recorded as its controls are";
  ASSERT_TRUE(second.host().TypeAndCommit({L"TAG_EDIT_1", L"", L"", {}}, L"once"));
  EXPECT_EQ(Text(probe, L"EventLog"), L"TAG_EDIT_1=once") << "only the sink whose number the control holds acts";
  second.host().RemoveAddIn(kEdits);
  EXPECT_TRUE(Bar(bars, L"TEST VNT 1").empty()) << "removal takes the bar once it is empty";
}

TEST_F(ControlsTest, AnUnfinishedBarIsMadeAnew) {
  RegisterByHand(ohaExcel, kEdits, L"NORMAL");
  {
    Driver first(ohaExcel, KeepingBars());
    first.Start();
    first.Quit();
  }
  SetValue(ohaExcel, kEdits, L"TEST VNT 1", L"FirstStart");  // a creation cut short
  Driver second(ohaExcel, KeepingBars());
  second.Start();
  const office::CommandBar bar = Bar(BarsOf(second), L"TEST VNT 1");
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar.Visible());
  EXPECT_EQ(Value(ohaExcel, kEdits, L"TEST VNT 1"), L"");
  EXPECT_EQ(Value(ohaExcel, kEdits, L"CmdBars"), L"TEST VNT 1\\");
}

TEST_F(ControlsTest, OperationsReportTheirOutcomeAndErrors) {
  RegisterByHand(ohaExcel, kProbe, L"NORMAL");
  Driver driver(ohaExcel);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  ASSERT_FALSE(probe.empty());
  const struct {
    const wchar_t* operation;
    const wchar_t* bar;
    const wchar_t* caption;
    const wchar_t* tag;
    const wchar_t* outcome;
  } cases[] = {
      {L"AddEdit", L"TEST VNT 1", L"Caption 1", L"TAG_EDIT_1",
       L"error 31102: Control Caption 1 initialization is failed. Can not find the TEST VNT 1 Command Bar."},
      {L"FindControl", L"", L"", L"TAG_EDIT_1", L"none"},
      {L"AddBar", L"MY TEST VNT 1", L"", L"", L"created"},
      {L"AddBar", L"TEST VNT 1", L"", L"", L"created"},
      {L"AddBar", L"test vnt 1", L"", L"", L"found"},
      {L"AddEdit", L"TEST VNT 1", L"Caption 1", L"TAG_EDIT_1", L"created"},
      {L"AddEdit", L"TEST VNT 1", L"Caption 1", L"TAG_EDIT_1", L"found"},
      {L"FindControl", L"", L"", L"TAG_EDIT_1", L"found"},
      {L"AddComboBox", L"TEST VNT 1", L"Combo", L"TAG_COMBO", L"created"},
      {L"AddDropDown", L"TEST VNT 1", L"List", L"TAG_LIST", L"created"},
      {L"AddPopup", L"TEST VNT 1", L"Menu", L"TAG_MENU", L"created"},
      {L"AddEditInPopup", L"TAG_MENU", L"Inside", L"TAG_INSIDE", L"created"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(probe, c.operation, c.bar, c.caption, c.tag), c.outcome)
        << platform::ToUtf8(c.operation) << " " << platform::ToUtf8(c.bar) << " " << platform::ToUtf8(c.tag);
  }
  // Whole items are compared: "TEST VNT 1" is recorded after "MY TEST VNT 1".
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CmdBars"), L"MY TEST VNT 1\\TEST VNT 1\\");
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CtrlTags"),
            L"EDT:TAG_EDIT_1\\CBOX:TAG_COMBO\\DROPDOWN:TAG_LIST\\POPUP:TAG_MENU\\EDT:TAG_INSIDE\\");
  EXPECT_EQ(Text(probe, L"CommandBarListText"), L"MY TEST VNT 1|TEST VNT 1");
  EXPECT_EQ(Text(probe, L"ControlListText"),
            L"EDT:TAG_EDIT_1#0|EDT:TAG_EDIT_1#1|CBOX:TAG_COMBO#2|DROPDOWN:TAG_LIST#3|POPUP:TAG_MENU#4|EDT:TAG_INSIDE#5");
  const office::CommandBarControl inside = Control(BarsOf(driver), office::msoControlEdit, L"TAG_INSIDE");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside.Caption(), L"Inside");
}

TEST_F(ControlsTest, ABarNamedLikeAnAddInValueLeavesThatValueAlone) {
  RegisterByHand(ohaExcel, kProbe, L"NORMAL");
  Driver driver(ohaExcel);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  EXPECT_EQ(Run(probe, L"AddBar", L"LoadBehavior"), L"created");
  EXPECT_EQ(Run(probe, L"AddBar", L"VNTStartMode"), L"created");
  platform::Registry key(HKEY_CURRENT_USER, KEY_READ);
  ASSERT_TRUE(key.OpenKeyReadOnly(KeyOf(ohaExcel, kProbe)));
  EXPECT_EQ(key.ReadInteger(L"LoadBehavior"), 3);
  EXPECT_EQ(key.ReadString(L"VNTStartMode"), L"NORMAL");
}

TEST_F(ControlsTest, MapPointRefusesEveryBarAndControl) {
  RegisterByHand(office::ohaMapPoint, kProbe, L"NORMAL");
  Driver driver(office::ohaMapPoint);
  driver.Start();
  // Connected at start-up, the add-in learns its host only afterwards and so still publishes itself.
  const com::Dispatch probe = Probe(driver, kProbe);
  ASSERT_FALSE(probe.empty());
  const std::wstring refused = L"error 31106: Cannot add a control to MS MapPoint.";
  for (const wchar_t* operation : {L"AddBar", L"AddEdit", L"AddButton", L"AddPopup", L"AddComboBox", L"AddDropDown"}) {
    EXPECT_EQ(Run(probe, operation, L"MAP BAR", L"Caption", L"TAG_MAP"), refused) << platform::ToUtf8(operation);
  }
  EXPECT_EQ(Run(probe, L"FindControl", L"", L"", L"TAG_MAP"), L"none");
  officesim::Trace::Get().Clear();
  driver.Quit();
  EXPECT_EQ(NewCalls(driver).back(), L"OnDisconnection(0) " + kProbe);
  size_t removals = 0;
  for (const officesim::CallRecord& call : officesim::Trace::Get().Calls()) {
    if (call.member == L"RemoveCommands" && SUCCEEDED(call.result)) ++removals;
  }
  EXPECT_EQ(removals, 1u) << "the shutdown removes the add-in's MapPoint commands";
}

TEST_F(ControlsTest, OutlookRefusesAnApostropheAndWithoutAnExplorerDoesNothing) {
  RegisterByHand(office::ohaOutlook, kProbe, L"NORMAL");
  officesim::DriverOptions options;
  options.outlook_explorer = false;
  Driver driver(office::ohaOutlook, options);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(Run(probe, L"AddBar", L"Bob's bar"), L"error 31103: Illegal character in the Bob's bar commandbar name.");
  EXPECT_EQ(Run(probe, L"AddBar", L"Plain"), L"none");
  EXPECT_EQ(Run(probe, L"AddEdit", L"Plain", L"Caption", L"TAG_PLAIN"), L"none");
  driver.host().OpenExplorer(L"Inbox");
  EXPECT_EQ(Run(probe, L"AddBar", L"Plain"), L"created");
  EXPECT_EQ(Run(probe, L"AddEdit", L"Plain", L"Caption", L"TAG_PLAIN"), L"created");
}

// At host shutdown only Outlook hides and marks the add-in's bar; a user unload does so in every host.
TEST_F(ControlsTest, TheShutdownMarksTheBarInOutlookOnly) {
  for (const office::TvntOfficeHostApp host : {office::ohaExcel, office::ohaOutlook}) {
    RegisterByHand(host, kEdits, L"NORMAL");
    {
      Driver driver(host);
      driver.Start();
      ASSERT_EQ(Value(host, kEdits, L"TEST VNT 1"), L"") << host;
      driver.Quit();
    }
    EXPECT_EQ(Value(host, kEdits, L"TEST VNT 1"), host == office::ohaOutlook ? L"UserClose" : L"") << host;
  }
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST_F(ControlsTest, AButtonFaceReplacesTheLowerLeftColourByTheButtonFaceAndEmptiesTheClipboard) {
  RegisterByHand(ohaExcel, kProbe, L"NORMAL");
  platform::SetClipboardText(L"the user's text");
  Driver driver(ohaExcel);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  ASSERT_EQ(Run(probe, L"AddBar", L"FACES"), L"created");
  ASSERT_EQ(Run(probe, L"AddButton", L"FACES", L"Face", L"TAG_FACE"), L"created");
  {
    platform::OpenedClipboard clipboard;
    EXPECT_FALSE(clipboard.ReadText().has_value());
    EXPECT_FALSE(clipboard.ReadBitmap()) << "the clipboard is empty afterwards";
  }
  // The face the host keeps, as it saves it.
  const std::string saved = officesim::SaveBars(*driver.host().ActiveBars());
  const size_t at = saved.find("picture\t");
  ASSERT_NE(at, std::string::npos) << saved;
  const size_t end = saved.find('\n', at);
  const platform::Bitmap face = platform::Bitmap::FromFileImage(FromHex(saved.substr(at + 8, end - at - 8)));
  ASSERT_EQ(face.width(), 16);
  ASSERT_EQ(face.height(), 16);
  const COLORREF button_face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(face.Pixel(0, 15), button_face) << "the magenta corner";
  EXPECT_EQ(face.Pixel(3, 12), button_face);
  EXPECT_EQ(face.Pixel(9, 8), RGB(200, 0, 0)) << "other pixels stay";
  EXPECT_EQ(face.Pixel(8, 8), RGB(0, 160, 0));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_NE(face.Pixel(x, y), RGB(255, 0, 255)) << x << "," << y;
  }
}

}  // namespace
}  // namespace codedriven_test
