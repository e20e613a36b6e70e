#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "persist/reader.h"
#include "persist/writer.h"
#include "tests/persist/example_form.h"
#include "tests/persist/form_bytes.h"
#include "tests/persist/test_classes.h"

namespace {

using persist::Value;
using test::FormBytes;
using test::TestBar;
using test::TestEdit;
using test::TestModule;

using test::BuildExampleModule;
using test::ExampleModuleBytes;
using test::kTag1;
using test::kTag2;

std::vector<std::uint8_t> Write(const persist::Component& root) {
  persist::Writer writer;
  writer.WriteRoot(root);
  return writer.bytes();
}

void Read(const std::vector<std::uint8_t>& bytes, persist::Component& root) {
  persist::Reader reader(bytes, test::TestClasses());
  reader.ReadRoot(root);
}

using test::Wide;

TEST(ExampleBar, IsWrittenAsTheExactBytes) {
  TestModule module;
  BuildExampleModule(module);
  EXPECT_EQ(Write(module), ExampleModuleBytes().bytes());
}

TEST(ExampleBar, ReadsBackIntoControlsOfTheirKindsBoundToTheModulesHandlers) {
  TestModule module;
  Read(ExampleModuleBytes().bytes(), module);
  EXPECT_EQ(module.name(), "AddInModule");
  EXPECT_EQ(module.add_in_name, "VNT_XLEditTest2");
  ASSERT_EQ(module.component_count(), 1u);
  auto& bar = static_cast<TestBar&>(module.component(0));
  EXPECT_EQ(bar.class_name(), "TestBar");
  EXPECT_EQ(bar.name(), "CmdBar");
  EXPECT_EQ(bar.bar_name(), u"TEST VNT 2");
  EXPECT_EQ(bar.design_left(), 48);
  EXPECT_EQ(bar.design_top(), 16);
  EXPECT_EQ(bar.property_changed, 1);
  ASSERT_EQ(bar.controls.size(), 2u);
  const char* tags[] = {kTag1, kTag2};
  for (std::size_t i = 0; i < 2; ++i) {
    auto* edit = dynamic_cast<TestEdit*>(&bar.controls.item(i));
    ASSERT_NE(edit, nullptr) << "control " << i << " is a " << bar.controls.item(i).class_info().name();
    EXPECT_EQ(edit->caption, Wide("Caption " + std::to_string(i + 1)));
    EXPECT_EQ(edit->office_tag, Wide(tags[i]));
    EXPECT_EQ(edit->property_changed, 1);
    EXPECT_EQ(edit->on_change.target(), &module);
  }
  static_cast<TestEdit&>(bar.controls.item(1)).on_change.Call<persist::Persistent&>(bar.controls.item(1));
  static_cast<TestEdit&>(bar.controls.item(0)).on_change.Call<persist::Persistent&>(bar.controls.item(0));
  EXPECT_EQ(module.calls, (std::vector<std::string>{"1:TestEdit", "0:TestEdit"}));
}

TEST(ExampleBar, ComponentsAreLoadingWhileReadAndLoadedAfterwards) {
  TestModule module;
  Read(ExampleModuleBytes().bytes(), module);
  auto& bar = static_cast<TestBar&>(module.component(0));
  EXPECT_TRUE(bar.name_set_while_loading);
  EXPECT_FALSE(bar.loading());
  EXPECT_FALSE(module.loading());
  EXPECT_EQ(bar.loaded_calls, 1);
}

TEST(ExampleBar, AnEmptyBarStillWritesItsControlTypesAndButtons) {
  TestModule module;
  module.CreateComponent<TestBar>().SetName("Empty");
  FormBytes expected;
  expected.Start("TestModule", "").End().Name("TestBar").Name("Empty");
  expected.Name("ButtonTypes").Raw({0x0A}).LE32(4).LE32(0);
  expected.Name("Buttons").Raw({0x0E, 0x00});
  expected.Name("PropertyChanged").Raw({0x02, 0x00});
  expected.End().End().End();
  EXPECT_EQ(Write(module), expected.bytes());
}

TEST(ExampleBar, ItemOrderNumbersAreSkipped) {
  FormBytes f;
  f.Start("TestModule", "M").End().Name("TestBar").Name("B");
  f.Name("ButtonTypes").Raw({0x0A}).LE32(12).LE32(2).LE32(0).LE32(1);
  f.Name("Buttons").Raw({0x0E});
  f.Raw({0x02, 0x07, 0x01}).Name("Caption").Str("first").End();                   // 8-bit order number
  f.Raw({0x04}).LE32(70000).Raw({0x01}).Name("Caption").Str("second").End();  // 32-bit order number
  f.End().End().End().End();
  TestModule module;
  Read(f.bytes(), module);
  const auto& bar = static_cast<const TestBar&>(module.component(0));
  ASSERT_EQ(bar.controls.size(), 2u);
  EXPECT_EQ(bar.controls.item(0).class_info().name(), "TestButton");
  EXPECT_EQ(static_cast<const test::TestControl&>(bar.controls.item(0)).caption, u"first");
  EXPECT_EQ(bar.controls.item(1).class_info().name(), "TestEdit");
  EXPECT_EQ(static_cast<const test::TestControl&>(bar.controls.item(1)).caption, u"second");
}

TEST(Defaults, AValueEqualToItsDefaultIsNotWritten) {
  TestModule module;
  module.load_behavior = 3;
  module.supported_apps = 1;
  module.position = test::BarPosition::kFloating;
  EXPECT_EQ(Write(module), FormBytes().Start("TestModule", "").End().End().bytes());
  // 0 differs from LoadBehavior's default of 3, so it is written.
  module.load_behavior = 0;
  EXPECT_EQ(Write(module), FormBytes().Start("TestModule", "").Name("LoadBehavior").Raw({0x02, 0x00}).End().End().bytes());
}

// Each published property of the module set to a value other than its default, written and
// read back into a fresh module.
TEST(RoundTrip, EveryValueKindComesBackAsWritten) {
  struct Case {
    const char* property;
    Value value;
  };
  const Case cases[] = {
      {"AddInName", std::string("VNT_XLEditTest2")},
      {"AddInName", std::string(300, 'x')},  // long string
      {"AddInName", std::string("\xE9t\xE9 \x80", 5)},
      {"LoadBehavior", std::int64_t{-1}},
      {"LoadBehavior", std::int64_t{std::numeric_limits<std::int32_t>::min()}},
      {"LoadBehavior", std::int64_t{std::numeric_limits<std::int32_t>::max()}},
      {"Big", std::int64_t{1} << 40},
      {"Big", std::int64_t{std::numeric_limits<std::int64_t>::min()}},
      {"DisplayAlerts", true},
      {"Position", std::int64_t{1}},
      {"SupportedApps", std::uint64_t{0}},
      {"SupportedApps", std::uint64_t{(1u << 1) | (1u << 2) | (1u << 8)}},
      {"Wide", std::u16string(u"plain")},
      {"Wide", std::u16string(u"Gr\u00FC\u00DFe \u20AC \U0001F600")},
      {"Data", persist::Binary{0x00, 0x01, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " case " + std::to_string(&c - cases));
    const persist::PropertyInfo* property = TestModule::StaticClass().FindProperty(c.property);
    ASSERT_NE(property, nullptr);
    TestModule written;
    property->set(written, c.value);
    ASSERT_EQ(property->get(written), c.value);
    const std::vector<std::uint8_t> bytes = Write(written);
    TestModule read;
    Read(bytes, read);
    EXPECT_EQ(property->get(read), c.value);
  }
}

TEST(RoundTrip, CollectionsReferencesAndNestedObjectsComeBack) {
  TestModule written;
  written.SetName("M");
  for (int i = 0; i < 3; ++i) {
    auto& item = static_cast<test::TestItem&>(written.items.Add());
    item.number = i * 1000;
    item.label = "item " + std::to_string(i);
  }
  written.font.name = "Tahoma";
  TestBar& bar = written.CreateComponent<TestBar>();
  bar.SetName("Bar");
  bar.AddControl(0).caption = u"button";
  bar.AddControl(1).caption = u"edit";
  bar.visible = false;
  bar.position = test::BarPosition::kTop;
  written.peer = &bar;  // written before the bar itself: a forward reference
  written.on_error = persist::MethodRef(*written.class_info().FindMethod("CmdBarControls0Change"), written);

  const std::vector<std::uint8_t> bytes = Write(written);
  TestModule read;
  Read(bytes, read);
  ASSERT_EQ(read.items.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& item = static_cast<const test::TestItem&>(read.items.item(i));
    EXPECT_EQ(item.number, i * 1000);
    EXPECT_EQ(item.label, "item " + std::to_string(i));
  }
  EXPECT_EQ(read.font.name, "Tahoma");
  EXPECT_EQ(read.font.size, 8);
  ASSERT_EQ(read.component_count(), 1u);
  EXPECT_EQ(read.peer, &read.component(0));
  EXPECT_EQ(read.on_error.name(), "CmdBarControls0Change");
  const auto& read_bar = static_cast<const TestBar&>(read.component(0));
  EXPECT_FALSE(read_bar.visible);
  EXPECT_EQ(read_bar.position, test::BarPosition::kTop);
  ASSERT_EQ(read_bar.controls.size(), 2u);
  EXPECT_EQ(read_bar.controls.item(0).class_info().name(), "TestButton");
  EXPECT_EQ(read_bar.controls.item(1).class_info().name(), "TestEdit");
  // Writing what was read gives the same bytes.
  EXPECT_EQ(Write(read), bytes);
}

TEST(RoundTrip, NestedObjectPropertiesGoUnderDottedNames) {
  TestModule module;
  module.font.name = "Arial";
  module.font.size = 10;
  const FormBytes expected = FormBytes()
                                 .Start("TestModule", "")
                                 .Name("Font.Name")
                                 .Str("Arial")
                                 .Name("Font.Size")
                                 .Raw({0x02, 10})
                                 .End()
                                 .End();
  EXPECT_EQ(Write(module), expected.bytes());
}

TEST(WriterChoice, IntegersTakeTheSmallestKindThatHoldsThem) {
  struct Case {
    std::int64_t value;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {0, {0x02, 0x00}},
      {127, {0x02, 0x7F}},
      {-128, {0x02, 0x80}},
      {128, {0x03, 0x80, 0x00}},
      {-129, {0x03, 0x7F, 0xFF}},
      {32767, {0x03, 0xFF, 0x7F}},
      {-32768, {0x03, 0x00, 0x80}},
      {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
      {std::numeric_limits<std::int32_t>::min(), {0x04, 0x00, 0x00, 0x00, 0x80}},
      {std::int64_t{1} << 32, {0x13, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {-(std::int64_t{1} << 31) - 1, {0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    persist::Writer writer;
    writer.WriteInteger(c.value);
    EXPECT_EQ(writer.bytes(), c.bytes) << c.value;
  }
}

TEST(WriterChoice, StringsTakeTheShortKindUpTo255BytesAndWideOnlyBeyondAscii) {
  struct Case {
    const char* property;
    Value value;
    std::uint8_t kind;
  };
  const Case cases[] = {
      {"AddInName", std::string(255, 'a'), 0x06},
      {"AddInName", std::string(256, 'a'), 0x0C},
      {"Wide", std::u16string(u"ascii only"), 0x06},
      {"Wide", std::u16string(300, u'a'), 0x0C},
      {"Wide", std::u16string(u"caf\u00E9"), 0x12},
  };
  for (const Case& c : cases) {
    TestModule module;
    TestModule::StaticClass().FindProperty(c.property)->set(module, c.value);
    const std::vector<std::uint8_t> bytes = Write(module);
    // Signature, class and empty object name, then the property name.
    const std::size_t kind_at = 4 + 1 + 10 + 1 + 1 + std::string_view(c.property).size();
    ASSERT_GT(bytes.size(), kind_at);
    EXPECT_EQ(bytes[kind_at], c.kind) << c.property << " case " << (&c - cases);
  }
  persist::Writer writer;
  writer.WriteWideString(u"\u00E9a");
  EXPECT_EQ(writer.bytes(), (std::vector<std::uint8_t>{0x12, 0x02, 0x00, 0x00, 0x00, 0xE9, 0x00, 0x61, 0x00}));
}

TEST(ReaderKinds, AnIntegerOfAnyKindFillsAnIntegerProperty) {
  const std::vector<std::vector<int>> encodings = {
      {0x02, 0xFB},
      {0x03, 0xFB, 0xFF},
      {0x04, 0xFB, 0xFF, 0xFF, 0xFF},
      {0x13, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const std::vector<int>& encoding : encodings) {
    FormBytes f;
    f.Start("TestModule", "").Name("LoadBehavior");
    for (int b : encoding) f.Raw({b});
    f.End().End();
    TestModule module;
    Read(f.bytes(), module);
    EXPECT_EQ(module.load_behavior, -5) << "kind " << encoding[0];
  }
}

TEST(ReaderKinds, AStringOfAnyKindFillsEitherStringProperty) {
  struct Case {
    const char* name;
    FormBytes value;
  };
  std::vector<Case> cases;
  cases.push_back({"short", FormBytes().Str("caf\xE9")});
  cases.push_back({"long", FormBytes().Raw({0x0C}).LE32(4).Raw("caf\xE9")});
  cases.push_back({"wide", FormBytes().Raw({0x12}).LE32(4).Raw({'c', 0, 'a', 0, 'f', 0, 0xE9, 0})});
  cases.push_back({"UTF-8", FormBytes().Raw({0x14}).LE32(5).Raw("caf\xC3\xA9")});
  for (const Case& c : cases) {
    for (const char* property : {"AddInName", "Wide"}) {
      FormBytes f;
      f.Start("TestModule", "").Name(property).Raw(std::string_view(reinterpret_cast<const char*>(c.value.bytes().data()), c.value.size()));
      f.End().End();
      TestModule module;
      Read(f.bytes(), module);
      // The default conversion maps the 8-bit text as Latin-1.
      EXPECT_EQ(module.add_in_name, std::string_view(property) == "AddInName" ? "caf\xE9" : "") << c.name;
      EXPECT_EQ(module.wide, std::string_view(property) == "Wide" ? u"caf\u00E9" : u"") << c.name;
    }
  }
}

TEST(ReaderKinds, ObjectFlagsBeforeAClassNameAreSkipped) {
  FormBytes f;
  f.Start("TestModule", "M").End();
  f.Raw({0xF1}).Name("TestBar").Name("A").End().End();
  f.Raw({0xF2, 0x02, 0x05}).Name("TestBar").Name("B").End().End();  // with a child position
  f.End();
  TestModule module;
  Read(f.bytes(), module);
  ASSERT_EQ(module.component_count(), 2u);
  EXPECT_EQ(module.component(0).name(), "A");
  EXPECT_EQ(module.component(1).name(), "B");
}

// A component class whose name is length bytes long.
template <std::size_t length>
class LongNamed : public persist::Component {
 public:
  explicit LongNamed(persist::Component* owner) : Component(owner) {}
  static const persist::ClassInfo& StaticClass() {
    static const persist::ClassInfo info =
        persist::ClassBuilder<LongNamed>(std::string(length, 'C'), &Component::StaticClass()).Creatable().Build();
    return info;
  }
  const persist::ClassInfo& class_info() const override { return StaticClass(); }
};

// A length byte of 0xF0 or more in front of a class name would read as object flags.
template <std::size_t length>
void ExpectLongClassNameReadsBack() {
  SCOPED_TRACE(length);
  TestModule module;
  module.SetName("M");
  module.CreateComponent<LongNamed<length>>().SetName("Child");
  const std::vector<std::uint8_t> bytes = Write(module);
  persist::ClassRegistry classes;
  classes.Register(TestModule::StaticClass());
  classes.Register(LongNamed<length>::StaticClass());
  TestModule again;
  persist::Reader reader(bytes, classes);
  ASSERT_NO_THROW(reader.ReadRoot(again));
  ASSERT_EQ(again.component_count(), 1u);
  EXPECT_EQ(again.component(0).class_name(), std::string(length, 'C'));
  EXPECT_EQ(again.component(0).name(), "Child");
}

TEST(RoundTrip, ClassNamesOfAnyLengthUpTo255BytesReadBack) {
  ExpectLongClassNameReadsBack<239>();
  ExpectLongClassNameReadsBack<240>();
  ExpectLongClassNameReadsBack<255>();
}

// A module whose bars nest levels deep (the module itself is level 1), each bar stored with
// none of its properties, as a form may leave them out.
FormBytes NestedBars(int levels) {
  FormBytes f;
  f.Start("TestModule", "M").End();
  for (int level = 2; level <= levels; ++level) f.Name("TestBar").Name("N" + std::to_string(level)).End();
  f.End();  // the deepest bar's children
  for (int level = levels - 1; level >= 1; --level) f.End();
  return f;
}

// The writer adds what the form left out (every bar's ButtonTypes and Buttons): nesting as
// deep as the reader takes must still read back once written.
TEST(RoundTrip, AModuleNestedAsDeepAsTheReaderTakesWritesAFormThatReadsBack) {
  for (int levels : {persist::Reader::kMaxDepth - 1, persist::Reader::kMaxDepth}) {
    SCOPED_TRACE(levels);
    TestModule module;
    ASSERT_NO_THROW(Read(NestedBars(levels).bytes(), module));
    const std::vector<std::uint8_t> written = Write(module);
    TestModule again;
    ASSERT_NO_THROW(Read(written, again));
    EXPECT_EQ(Write(again), written);
  }

  TestModule deeper;
  try {
    Read(NestedBars(persist::Reader::kMaxDepth + 1).bytes(), deeper);
    ADD_FAILURE() << "one level more was read";
  } catch (const persist::Error& e) {
    EXPECT_NE(std::string(e.what()).find("nesting deeper than 64 levels"), std::string::npos) << e.what();
  }
}

TEST(ReaderKinds, NilClearsAHandlerAndAReference) {
  TestModule module;
  TestBar& bar = module.CreateComponent<TestBar>();
  module.peer = &bar;
  module.on_error = persist::MethodRef(*module.class_info().FindMethod("CmdBarControls0Change"), module);
  Read(FormBytes().Start("TestModule", "").Name("OnError").Raw({0x0D}).Name("Peer").Raw({0x0D}).End().End().bytes(),
       module);
  EXPECT_TRUE(module.on_error.empty());
  EXPECT_EQ(module.peer, nullptr);
  // Components the module had before the read stay.
  EXPECT_EQ(module.component_count(), 1u);
}

}  // namespace
