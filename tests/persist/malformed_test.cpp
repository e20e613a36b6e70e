#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "persist/reader.h"
#include "persist/text_form.h"
#include "persist/writer.h"
#include "tests/persist/example_form.h"
#include "tests/persist/form_bytes.h"
#include "tests/persist/test_classes.h"

namespace {

using test::FormBytes;
using test::TestBar;
using test::TestModule;

// A module form with one property entry (name and value bytes) and no children.
FormBytes WithProperty(std::string_view name, const FormBytes& value) {
  FormBytes f;
  f.Start("TestModule", "M").Name(name);
  f.Raw(std::string_view(reinterpret_cast<const char*>(value.bytes().data()), value.size()));
  return f.End().End();
}

// A module form whose bar B has the given bytes after its header.
FormBytes WithBar(const FormBytes& bar_body) {
  FormBytes f;
  f.Start("TestModule", "M").End().Name("TestBar").Name("B");
  f.Raw(std::string_view(reinterpret_cast<const char*>(bar_body.bytes().data()), bar_body.size()));
  return f.End();
}

// Reads bytes into a module that already owns one component; answers the error message, or
// "" when the read succeeded. The pre-existing component must survive either way, and
// nothing the failed read made may stay.
std::string ReadError(const std::vector<std::uint8_t>& bytes) {
  TestModule module;
  module.CreateComponent<TestBar>().SetName("Existing");
  std::string message;
  try {
    persist::Reader reader(bytes, test::TestClasses());
    reader.ReadRoot(module);
  } catch (const persist::Error& e) {
    message = e.what();
    EXPECT_EQ(module.component_count(), 1u) << "a failed read left components behind: " << message;
    EXPECT_FALSE(module.loading());
    EXPECT_EQ(module.name(), "") << "a failed read renamed the module: " << message;
  }
  EXPECT_GE(module.component_count(), 1u);
  if (module.component_count() >= 1) {
    EXPECT_EQ(module.component(0).name(), "Existing");
  }
  return message;
}

TEST(MalformedForm, EachCorruptionGivesAnErrorNamingWhatAndWhere) {
  struct Case {
    const char* what;
    FormBytes bytes;
    const char* message;  // part of the expected message
    const char* where;    // part of the expected location
  };
  std::vector<FormBytes> nested_bars(1);
  nested_bars[0].Start("TestModule", "M").End();
  for (int i = 0; i < 100; ++i) nested_bars[0].Name("TestBar").Name(std::string("N").append(std::to_string(i))).End();
  const Case cases[] = {
      {"empty stream", FormBytes(), "unexpected end of the stream", "at byte 0"},
      {"wrong signature", FormBytes().Raw("TPF1").Name("TestModule").Name("M").End().End(), "signature TPF0",
       "at byte 0"},
      {"other root class", FormBytes().Start("TestBar", "M").End().End(), "of class TestBar, not TestModule",
       "at byte 4"},
      {"root without class name", FormBytes().Start("", "M").End().End(), "without a class name", "at byte 4"},
      {"unknown child class", FormBytes().Start("TestModule", "M").End().Name("TNope").Name("X").End().End().End(),
       "unknown class TNope", "in M.X"},
      {"unknown property", WithProperty("Nope", FormBytes().Raw({0x02, 0x01})), "has no property 'Nope'",
       "at byte 17, in M.Nope"},
      {"unknown nested property", WithProperty("Font.Nope", FormBytes().Raw({0x02, 0x01})),
       "TestFont has no property 'Nope'", "in M.Font.Nope"},
      {"dotted name through a non-object", WithProperty("AddInName.X", FormBytes().Str("a")),
       "no object property 'AddInName'", "in M.AddInName.X"},
      {"value for an object property", WithProperty("Font", FormBytes().Str("a")), "dotted names", "in M.Font"},
      {"string for an integer", WithProperty("LoadBehavior", FormBytes().Str("3")),
       "integer expected, found string", "at byte 30, in M.LoadBehavior"},
      {"integer for a boolean", WithProperty("DisplayAlerts", FormBytes().Raw({0x02, 0x01})),
       "boolean expected, found 8-bit integer", "in M.DisplayAlerts"},
      {"floating-point value", WithProperty("LoadBehavior", FormBytes().Raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
       "found floating-point number", "in M.LoadBehavior"},
      {"unknown value kind", WithProperty("LoadBehavior", FormBytes().Raw({99})), "found kind 99", "in M.LoadBehavior"},
      {"64-bit value for a 32-bit property",
       WithProperty("LoadBehavior", FormBytes().Raw({0x13, 0, 0, 0, 0, 1, 0, 0, 0})), "does not fit in 32 bits",
       "in M.LoadBehavior"},
      {"unknown enumeration member", WithProperty("Position", FormBytes().Ident("barNowhere")),
       "'barNowhere' is no member", "in M.Position"},
      {"unknown set member", WithProperty("SupportedApps", FormBytes().Raw({0x0B}).Name("ohaExcel").Name("ohaMoon").End()),
       "'ohaMoon' is no member", "in M.SupportedApps"},
      {"unterminated set", WithProperty("SupportedApps", FormBytes().Raw({0x0B}).Name("ohaExcel")), "end of the stream",
       "in M"},
      {"unknown method", WithProperty("OnError", FormBytes().Ident("Missing")),
       "unknown method 'Missing' of class TestModule", "in M.OnError"},
      {"method of another shape", WithProperty("OnError", FormBytes().Ident("TakesANumber")),
       "'TakesANumber' takes other parameters", "in M.OnError"},
      {"string for a method", WithProperty("OnError", FormBytes().Str("CmdBarControls0Change")),
       "identifier expected, found string", "in M.OnError"},
      {"unknown component", WithProperty("Peer", FormBytes().Ident("Ghost")), "no component named 'Ghost'", "in M.Peer"},
      {"component of the wrong class", WithProperty("Peer", FormBytes().Ident("M")), "is a TestModule, not a TestBar",
       "in M.Peer"},
      {"huge binary count", WithProperty("Data", FormBytes().Raw({0x0A}).LE32(0xFFFFFFF0).Raw({1, 2, 3})),
       "4294967280 bytes needed, 5 left", "in M.Data"},
      {"huge long string", WithProperty("AddInName", FormBytes().Raw({0x0C}).LE32(0x7FFFFFFF).Raw("abc")),
       "2147483647 bytes needed", "in M.AddInName"},
      {"huge wide string", WithProperty("Wide", FormBytes().Raw({0x12}).LE32(0xFFFFFFFF).Raw("ab")),
       "4294967295 UTF-16 units needed", "in M.Wide"},
      {"huge UTF-8 string", WithProperty("Wide", FormBytes().Raw({0x14}).LE32(0x80000000).Raw("ab")),
       "2147483648 bytes needed", "in M.Wide"},
      {"short string past the end", WithProperty("AddInName", FormBytes().Raw({0x06, 200}).Raw("abc")),
       "200 bytes needed", "in M.AddInName"},
      {"item without list start",
       WithProperty("Items", FormBytes().Raw({0x0E, 0x06}).Name("x").End().End()),
       "list start expected, found string", "in M.Items[0]"},
      {"unknown item property",
       WithProperty("Items", FormBytes().Raw({0x0E, 0x02, 0x03, 0x01}).Name("Nope").Raw({0x02, 1}).End().End()),
       "class TestItem has no property 'Nope'", "in M.Items[0].Nope"},
      {"wrong kind inside a control",
       WithBar(FormBytes()
                   .Name("ButtonTypes").Raw({0x0A}).LE32(12).LE32(2).LE32(1).LE32(1)
                   .Name("Buttons").Raw({0x0E, 0x01}).End().Raw({0x01}).Name("Caption").Raw({0x02, 0x01}).End().End()
                   .End()),
       "string expected, found 8-bit integer", "in M.B.Buttons[1].Caption"},
      {"more controls than types",
       WithBar(FormBytes()
                   .Name("ButtonTypes").Raw({0x0A}).LE32(8).LE32(1).LE32(1)
                   .Name("Buttons").Raw({0x0E, 0x01}).End().Raw({0x01}).End().End()
                   .End()),
       "more controls than ButtonTypes lists", "in M.B.Buttons[1]"},
      {"unknown control kind",
       WithBar(FormBytes().Name("ButtonTypes").Raw({0x0A}).LE32(8).LE32(1).LE32(9).Name("Buttons").Raw({0x0E, 0x01}).End().End().End()),
       "control kind 9 is unknown", "in M.B.Buttons[0]"},
      {"duplicate component names",
       FormBytes().Start("TestModule", "M").End().Name("TestBar").Name("A").End().End().Name("TestBar").Name("a").End().End().End(),
       "a second component named a", "in M.a"},
      {"name of a component the module had", FormBytes().Start("TestModule", "M").End().Name("TestBar").Name("Existing").End().End().End(),
       "a second component named Existing", "in M.Existing"},
      {"deep nesting", nested_bars[0], "nesting deeper than 64 levels", "in M.N0.N1"},
      {"missing end of the children", FormBytes().Start("TestModule", "M").End().Name("TestBar").Name("A").End().End(),
       "unexpected end of the stream", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = ReadError(c.bytes.bytes());
    ASSERT_FALSE(message.empty()) << "the read succeeded";
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find(c.where), std::string::npos) << message;
    EXPECT_NE(message.find("at byte "), std::string::npos) << message;
  }
}

// A form using every kind of entry: properties of each type, a collection, nested objects,
// a reference, bars with controls of both classes bound to handlers.
std::vector<std::uint8_t> RichForm() {
  TestModule module;
  module.SetName("M");
  module.add_in_name = std::string(300, 'n');
  module.load_behavior = 70000;
  module.big = std::int64_t{1} << 40;
  module.display_alerts = true;
  module.position = test::BarPosition::kLeft;
  module.supported_apps = 0x106;
  module.wide = u"\u20AC";
  module.data = {1, 2, 3};
  module.font.name = "Arial";
  static_cast<test::TestItem&>(module.items.Add()).number = 5;
  TestBar& bar = module.CreateComponent<TestBar>();
  bar.SetName("B");
  bar.SetBarName(u"Bar");
  bar.SetDesignPosition(1, 2);
  bar.AddControl(0).caption = u"b";
  auto& edit = static_cast<test::TestEdit&>(bar.AddControl(1));
  edit.on_change = persist::MethodRef(*module.class_info().FindMethod("CmdBarControls0Change"), module);
  module.peer = &bar;
  module.on_error = edit.on_change;
  bar.CreateComponent<TestBar>().SetName("Inner");
  persist::Writer writer;
  writer.WriteRoot(module);
  return writer.bytes();
}

// The test classes' form of every kind of entry the text form has: item order numbers,
// dotted names, sets, strings joined from runs, inherited and inline children.
constexpr char kEveryEntryText[] = R"(object M: TestModule
  AddInName = 'a long name, ' + 'joined'#13#10'it''s'#233
  LoadBehavior = 70000
  Big = 1099511627776
  DisplayAlerts = True
  Position = barLeft
  SupportedApps = [ohaWord, ohaOutlook, ohaVisio]
  Wide = #8364'uro'
  Data = {010203}
  OnError = CmdBarControls0Change
  Peer = B
  Items = <
    item
      Number = -$10
      Label = 'x'
    end
    item [3]
      Number = 5
    end>
  Font.Name = 'Arial'
  Font.Size = 12
  object B: TestBar
    CommandBarName = 'Bar'
    Visible = False
    ButtonTypes = {020000000000000001000000}
    Buttons = <
      item
        Caption = 'b'
        Enabled = False
        PropertyChanged = 2
      end
      item
        OfficeTag = '{97310D05-C3A1-4086-B95E-E9DE81B4F9D1}'
        OnChange = CmdBarControls1Change
        PropertyChanged = 300
      end>
    PropertyChanged = 0
    object Inner: TestBar
      ButtonTypes = {00000000}
      Buttons = <>
      PropertyChanged = -1
    end
  end
  inherited Old: TestBar
  end
  inline Kept: TestBar
  end
end
)";

// The byte position an error message names ("at byte N"), or npos when it names none.
std::size_t NamedPosition(const std::string& message) {
  const std::size_t at = message.find("at byte ");
  if (at == std::string::npos) return std::string::npos;
  return static_cast<std::size_t>(std::stoul(message.substr(at + 8)));
}

// Every stored form cut short at any byte: the reader refuses it, saying the stream ended and
// where, at or before the cut, and leaves the module it read into as it was (ReadError); the
// text renderer refuses it too. A cut never reads as a smaller object.
TEST(MalformedForm, EachStoredFormCutAtAnyByteFailsNamingTheEnd) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> form;
  };
  const Case cases[] = {
      {"the plug-in's module", test::ExampleModuleBytes().bytes()},
      {"every property type, as written", RichForm()},
      {"every entry of the text form", persist::TextToForm(kEveryEntryText)},
      {"a child with flags and a position",
       FormBytes().Start("TestModule", "M").End().Raw({0xF2, 0x03}).Raw({0x10, 0x01}).Name("TestBar").Name("B").End().End()
           .End().bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadError(c.form), "");
    ASSERT_NO_THROW(persist::FormToText(c.form));
    for (std::size_t length = 0; length < c.form.size(); ++length) {
      const std::vector<std::uint8_t> cut(c.form.begin(), c.form.begin() + static_cast<std::ptrdiff_t>(length));
      const std::string message = ReadError(cut);
      EXPECT_NE(message.find("unexpected end of the stream"), std::string::npos)
          << "cut at " << length << ": " << (message.empty() ? "read succeeded" : message);
      EXPECT_LE(NamedPosition(message), length) << "cut at " << length << ": " << message;
      EXPECT_THROW(persist::FormToText(cut), persist::Error) << "cut at " << length;
    }
  }
}

TEST(MalformedForm, EveryFlippedByteEitherReadsOrFailsCleanly) {
  const std::vector<std::uint8_t> whole = RichForm();
  int failures = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(whole[at] ^ 0x01)}) {
      std::vector<std::uint8_t> corrupt = whole;
      corrupt[at] = value;
      // ReadError checks that nothing stays behind after a failure; a crash or a foreign
      // exception here is the fault this looks for.
      if (!ReadError(corrupt).empty()) ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
