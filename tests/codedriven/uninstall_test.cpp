// The record of what the add-in made ("CmdBars", "CtrlTags") and the removal of exactly those
// bars and controls when the user removes the add-in from the host's COM add-ins, with the
// live host: copies the user made, bars the user filled, unknown kinds, items without a tag.
#include <string>
#include <vector>

#include "codedriven/lookups.h"
#include "office/office_iids.h"
#include "officesim/trace.h"
#include "platform/text.h"
#include "tests/codedriven/support.h"
#include "tests/support/test_support.h"

namespace codedriven_test {
namespace {

using office::ohaExcel;
using officesim::Driver;

TEST(RecordedListsTest, ListsSplitAtEachSeparatorIntoTrimmedItems) {
  const struct {
    const wchar_t* list;
    std::vector<std::wstring> items;
  } table[] = {
      {L"EDT:TAG_EDIT_1\\EDT:TAG_EDIT_2\\", {L"EDT:TAG_EDIT_1", L"EDT:TAG_EDIT_2"}},
      {L"  TEST VNT 1 \\ MY BAR\\  ", {L"TEST VNT 1", L"MY BAR"}},
      {L"A\\\\B", {L"A", L"", L"B"}},
      {L"last without separator", {L"last without separator"}},
      {L"\\", {L""}},
      {L"", {}},
      {L" \t ", {}},
  };
  for (const auto& row : table) EXPECT_EQ(vrk::SplitListItems(row.list), row.items) << platform::ToUtf8(row.list);
}

TEST(RecordedListsTest, ControlItemsSplitAtTheirFirstColon) {
  const struct {
    const wchar_t* item;
    const wchar_t* kind_name;
    const wchar_t* tag;
  } table[] = {{L"EDT:TAG_EDIT_1", L"EDT", L"TAG_EDIT_1"},
               {L"BTN: a:b ", L"BTN", L"a:b"},
               {L"POPUP", L"POPUP", L""},
               {L"EDT:", L"EDT", L""},
               {L":tag", L"", L"tag"}};
  for (const auto& row : table) {
    const vrk::RecordedControl control = vrk::SplitRecordedControl(row.item);
    EXPECT_EQ(control.kind_name, row.kind_name) << platform::ToUtf8(row.item);
    EXPECT_EQ(control.tag, row.tag) << platform::ToUtf8(row.item);
  }
}

TEST(RecordedListsTest, OnlyTextsThatReadBackAsThemselvesAreRecordable) {
  EXPECT_TRUE(vrk::IsRecordableText(L"TEST VNT 1"));
  EXPECT_TRUE(vrk::IsRecordableText(L"a:b"));
  for (const wchar_t* text : {L"", L"A\\B", L" lead", L"trail ", L"tab\t"}) {
    EXPECT_FALSE(vrk::IsRecordableText(text)) << platform::ToUtf8(text);
  }
}

class UninstallTest : public CodeDrivenTest {
 protected:
  // The control count of each bar of the collection, by bar name.
  static std::vector<std::pair<std::wstring, long>> Counts(const office::CommandBars& bars) {
    std::vector<std::pair<std::wstring, long>> counts;
    const long count = bars.Count();
    for (long i = 1; i <= count; ++i) {
      const office::CommandBar bar = bars.Item(i);
      counts.emplace_back(bar.Name(), bar.Controls().Count());
    }
    return counts;
  }
  static office::CommandBarControl AddControl(const office::CommandBar& bar, long type, const std::wstring& tag) {
    office::CommandBarControl control = bar.Controls().Add(type);
    if (!tag.empty()) control.SetTag(tag);
    return control;
  }
  static bool AnyTagged(const office::CommandBars& bars, const std::wstring& tag) {
    return !bars.FindControl(com::Variant::Missing(), com::Variant::Missing(), tag).empty();
  }
};

TEST_F(UninstallTest, ARecordedNameThatEndsAnotherIsRecordedAndEachNameOnce) {
  RegisterByHand(ohaExcel, kProbe);
  Driver driver(ohaExcel);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  for (const wchar_t* bar : {L"MY TEST VNT 1", L"TEST VNT 1", L"VNT\\SPLIT"}) {
    EXPECT_EQ(Run(probe, L"AddBar", bar), L"created") << platform::ToUtf8(bar);
  }
  EXPECT_EQ(Run(probe, L"AddEdit", L"TEST VNT 1", L"One", L"TAG_1"), L"created");
  EXPECT_EQ(Run(probe, L"AddEdit", L"MY TEST VNT 1", L"Split", L"PART\\OTHER"), L"created");
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CmdBars"), L"MY TEST VNT 1\\TEST VNT 1\\")
      << "a whole item is compared; a name holding the separator cannot be read back and is not recorded";
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CtrlTags"), L"EDT:TAG_1\\");
  const std::wstring report = L"CodeDrivenProbe error: the add-in has fired an exception.\r\n";
  const std::wstring rule =
      L" A recorded name or tag must not be empty, contain \"\\\" or begin or end with a blank.";
  EXPECT_EQ(NewDialogs(driver),
            (std::vector<std::wstring>{
                report + L"The command bar name \"VNT\\SPLIT\" can not be recorded: unregistration will not remove "
                         L"the bar." + rule,
                report + L"The control tag \"PART\\OTHER\" can not be recorded: unregistration will not remove the "
                         L"control." + rule}))
      << "the author learns what unregistration will leave";
  // Made all the same, and reported each: blanks at either end, which the reader trims.
  EXPECT_EQ(Run(probe, L"AddBar", L" PADDED "), L"created");
  EXPECT_EQ(Run(probe, L"AddEdit", L"TEST VNT 1", L"Padded", L"TAG_PADDED "), L"created");
  EXPECT_EQ(NewDialogs(driver).size(), 2u);
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CtrlTags"), L"EDT:TAG_1\\");

  // The bar deleted by the user and made again: its name is recorded once.
  Bar(BarsOf(driver), L"TEST VNT 1").Delete();
  EXPECT_EQ(Run(probe, L"AddBar", L"TEST VNT 1"), L"created");
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CmdBars"), L"MY TEST VNT 1\\TEST VNT 1\\");

  // A key that does not exist gets no list.
  EXPECT_EQ(Run(probe, L"AddBar", L"ANOTHER BAR"), L"created");
  platform::Registry key;
  ASSERT_TRUE(key.DeleteKey(KeyOf(ohaExcel, kProbe)));
  EXPECT_EQ(Run(probe, L"AddBar", L"THIRD BAR"), L"created");
  EXPECT_FALSE(Value(ohaExcel, kProbe, L"CmdBars").has_value());
}

TEST_F(UninstallTest, RemovalDeletesExactlyTheRecordedControlsAndTheRecordedBarsLeftEmpty) {
  RegisterByHand(ohaExcel, kProbe);
  Driver driver(ohaExcel);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  const office::CommandBars bars = BarsOf(driver);
  const auto built_in_before = Counts(bars);
  for (const wchar_t* bar : {L"VNT OWN BAR", L"MY TEST VNT 1", L"TEST VNT 1"}) ASSERT_EQ(Run(probe, L"AddBar", bar), L"created");
  ASSERT_EQ(Run(probe, L"AddEdit", L"VNT OWN BAR", L"Edit", L"TAG_E1"), L"created");
  ASSERT_EQ(Run(probe, L"AddButton", L"VNT OWN BAR", L"Button", L"TAG_B1"), L"created");
  ASSERT_EQ(Run(probe, L"AddPopup", L"TEST VNT 1", L"Popup", L"TAG_P1"), L"created");
  ASSERT_EQ(Run(probe, L"AddEditInPopup", L"TAG_P1", L"Inner", L"TAG_IN_POPUP"), L"created");
  ASSERT_EQ(Value(ohaExcel, kProbe, L"CtrlTags"), L"EDT:TAG_E1\\BTN:TAG_B1\\POPUP:TAG_P1\\EDT:TAG_IN_POPUP\\");

  // What the user did meanwhile: copies of the recorded edit box on three other bars, a
  // control of their own on the add-in's bar, and controls of others with tags and without.
  const office::CommandBar user_bar = bars.Add(std::wstring(L"USER BAR"), 4L, com::Variant::Missing(), false);
  for (const wchar_t* bar : {L"Standard", L"Formatting", L"USER BAR"}) {
    AddControl(Bar(bars, bar), office::msoControlEdit, L"TAG_E1");
  }
  AddControl(Bar(bars, L"VNT OWN BAR"), office::msoControlButton, L"");
  AddControl(user_bar, office::msoControlButton, L"TAG_X");
  AddControl(user_bar, office::msoControlEdit, L"TAG_X");
  AddControl(user_bar, office::msoControlEdit, L"PART");
  AddControl(user_bar, office::msoControlButton, L"");
  // Items the add-in never wrote: an unknown kind (searched as a button), and items without
  // a tag, which would match every untagged control.
  SetValue(ohaExcel, kProbe, L"CtrlTags",
           *Value(ohaExcel, kProbe, L"CtrlTags") + L"XYZ:TAG_X\\EDT:\\BTN: \\\\POPUP:\\OTHER\\");

  driver.host().RemoveAddIn(kProbe);
  EXPECT_EQ(TakeUninstallLog(), L"host:Microsoft Excel|");
  EXPECT_TRUE(NewDialogs(driver).empty());
  for (const wchar_t* tag : {L"TAG_E1", L"TAG_B1", L"TAG_P1", L"TAG_IN_POPUP"}) {
    EXPECT_FALSE(AnyTagged(bars, tag)) << platform::ToUtf8(tag);
  }
  EXPECT_FALSE(Control(bars, office::msoControlButton, L"TAG_X")) << "the unknown kind is a button";
  EXPECT_TRUE(Control(bars, office::msoControlEdit, L"TAG_X")) << "an edit box of that tag is no button";
  EXPECT_TRUE(Control(bars, office::msoControlEdit, L"PART"));
  EXPECT_TRUE(Bar(bars, L"TEST VNT 1").empty());
  EXPECT_TRUE(Bar(bars, L"MY TEST VNT 1").empty());
  const office::CommandBar own = Bar(bars, L"VNT OWN BAR");
  ASSERT_TRUE(own) << "a recorded bar holding the user's control stays";
  EXPECT_EQ(own.Controls().Count(), 1);
  EXPECT_EQ(Bar(bars, L"USER BAR").Controls().Count(), 3);
  auto built_in_after = Counts(bars);
  std::erase_if(built_in_after, [](const auto& bar) { return bar.first == L"VNT OWN BAR" || bar.first == L"USER BAR"; });
  EXPECT_EQ(built_in_after, built_in_before) << "the copies went, every control of the host's own stayed";
}

TEST_F(UninstallTest, AUsersBarWhoseNameTheCodePageCannotHoldIsNeitherTakenNorRemoved) {
  if (GetACP() != 1252) GTEST_SKIP() << "the names are chosen for code page 1252, this system has " << GetACP();
  const std::wstring users = L"\u041f\u0430\u043d\u0435\u043b\u044c";   // "Панель"
  const std::wstring ours = L"\u0424\u0438\u043b\u044c\u0442\u0440";    // "Фильтр", the same "??????" as 8-bit text
  RegisterByHand(ohaExcel, kProbe);
  Driver driver(ohaExcel);
  driver.Start();
  const office::CommandBars bars = BarsOf(driver);
  bars.Add(users, 4L, com::Variant::Missing(), false);
  const com::Dispatch probe = Probe(driver, kProbe);
  EXPECT_EQ(Run(probe, L"AddBar", ours), L"created") << "the user's bar is another bar";
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CmdBars"), ours + L"\\");
  driver.host().RemoveAddIn(kProbe);
  EXPECT_TRUE(Bar(bars, ours).empty());
  EXPECT_FALSE(Bar(bars, users).empty()) << "the user's own empty bar stays";
}

TEST_F(UninstallTest, ListsOfAnotherTypeHoldNothingAndAreStartedAgain) {
  RegisterByHand(ohaExcel, kProbe);
  {
    platform::Registry key;
    ASSERT_TRUE(key.OpenKey(KeyOf(ohaExcel, kProbe), false));
    key.WriteInteger(L"CmdBars", 7);
    key.WriteInteger(L"CtrlTags", 7);
  }
  Driver driver(ohaExcel);
  driver.Start();
  const com::Dispatch probe = Probe(driver, kProbe);
  ASSERT_EQ(Run(probe, L"AddBar", L"VNT OWN BAR"), L"created");
  EXPECT_EQ(Value(ohaExcel, kProbe, L"CmdBars"), L"VNT OWN BAR\\");
  NewCalls(driver);

  driver.host().RemoveAddIn(kProbe);
  EXPECT_EQ(NewCalls(driver), std::vector<std::wstring>{L"OnDisconnection(1) " + kProbe}) << "no error";
  EXPECT_TRUE(Bar(BarsOf(driver), L"VNT OWN BAR").empty()) << "the bar recorded anew is removed";
}

TEST_F(UninstallTest, AFailingRemovalFailsTheDisconnectionWithItsError) {
  RegisterByHand(ohaExcel, kEdits);
  Driver driver(ohaExcel);
  driver.Start();
  NewCalls(driver);
  officesim::Trace::Get().AddFault({L"Delete", L"CommandBarComboBox", 1, false, E_FAIL, L"Locked."});
  driver.host().RemoveAddIn(kEdits);
  EXPECT_EQ(NewCalls(driver), std::vector<std::wstring>{L"OnDisconnection(1) " + kEdits +
                                                        L" -> failed 0x8000FFFF Can't unregister add-in controls."});
  EXPECT_EQ(TakeUninstallLog(), L"host:Microsoft Excel|");
  EXPECT_TRUE(NewDialogs(driver).empty());
}

}  // namespace
}  // namespace codedriven_test
