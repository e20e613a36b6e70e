#include "tests/persist/test_classes.h"

#include <memory>

namespace test {

using persist::ClassBuilder;
using persist::ClassInfo;

const persist::EnumTable& BarPositionTable() {
  static const persist::EnumTable table{{"barLeft", 0}, {"barTop", 1}, {"barFloating", 4}};
  return table;
}

const persist::EnumTable& HostAppTable() {
  static const persist::EnumTable table{{"ohaExcel", 0}, {"ohaWord", 1}, {"ohaOutlook", 2}, {"ohaVisio", 8}};
  return table;
}

const ClassInfo& TestControl::StaticClass() {
  static const ClassInfo info =
      ClassBuilder<TestControl>("TestControl", &CollectionItem::StaticClass())
          .Field("Caption", &TestControl::caption, std::u16string())
          .Field("Enabled", &TestControl::enabled, true)
          .Field("OfficeTag", &TestControl::office_tag, std::u16string())
          .Stream(
              "PropertyChanged", [](TestControl& c, persist::Reader& r) { c.property_changed = r.ReadInt32(); },
              [](const TestControl& c, persist::Writer& w) { w.WriteInteger(c.property_changed); })
          .Build();
  return info;
}

const ClassInfo& TestButton::StaticClass() {
  static const ClassInfo info = ClassBuilder<TestButton>("TestButton", &TestControl::StaticClass())
                                    .Event<persist::Persistent&>("OnClick", &TestButton::on_click,
                                                                 [](TestButton& b, persist::MethodRef m) { b.on_click = m; })
                                    .Build();
  return info;
}

const ClassInfo& TestEdit::StaticClass() {
  static const ClassInfo info = ClassBuilder<TestEdit>("TestEdit", &TestControl::StaticClass())
                                    .Event<persist::Persistent&>("OnChange", &TestEdit::on_change,
                                                                 [](TestEdit& e, persist::MethodRef m) { e.on_change = m; })
                                    .Build();
  return info;
}

const ClassInfo& TestBar::StaticClass() {
  static const ClassInfo info =
      ClassBuilder<TestBar>("TestBar", &Component::StaticClass())
          .CollectionProperty("Controls", &TestBar::controls, /*stored=*/false)
          .Field("CommandBarLeft", &TestBar::left, -1)
          .Property("CommandBarName", &TestBar::bar_name, &TestBar::SetBarName, std::u16string())
          .Enum("Position", BarPositionTable(), &TestBar::position,
                [](TestBar& b, BarPosition p) { b.position = p; }, BarPosition::kFloating)
          .Field("Visible", &TestBar::visible, true)
          .Stream("ButtonTypes", &TestBar::ReadButtonTypes, &TestBar::WriteButtonTypes)
          .Stream(
              "Buttons", &TestBar::ReadButtons, [](const TestBar& b, persist::Writer& w) { w.WriteCollection(b.controls); })
          .Stream(
              "PropertyChanged", [](TestBar& b, persist::Reader& r) { b.property_changed = r.ReadInt32(); },
              [](const TestBar& b, persist::Writer& w) { w.WriteInteger(b.property_changed); })
          .Creatable()
          .Build();
  return info;
}

TestControl& TestBar::AddControl(std::int32_t kind) {
  if (kind == 0) return controls.Add<TestButton>();
  if (kind == 1) return controls.Add<TestEdit>();
  throw persist::Error("no control kind " + std::to_string(kind));
}

void TestBar::WriteButtonTypes(persist::Writer& writer) const {
  persist::Binary payload;
  auto put = [&](std::int32_t v) {
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  put(static_cast<std::int32_t>(controls.size()));
  for (std::size_t i = 0; i < controls.size(); ++i) put(static_cast<const TestControl&>(controls.item(i)).kind());
  writer.WriteBinary(payload);
}

void TestBar::ReadButtonTypes(persist::Reader& reader) {
  const persist::Binary payload = reader.ReadBinary();
  auto at = [&](std::size_t offset) {
    if (offset + 4 > payload.size()) reader.Fail("ButtonTypes is shorter than its count says");
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | payload[offset + i];
    return static_cast<std::int32_t>(v);
  };
  const std::int32_t count = at(0);
  if (count < 0) reader.Fail("ButtonTypes has a negative count");
  types_.clear();
  for (std::int32_t i = 0; i < count; ++i) types_.push_back(at(4 + 4 * static_cast<std::size_t>(i)));
}

void TestBar::ReadButtons(persist::Reader& reader) {
  controls.Clear();
  reader.ReadCollection(controls, [&](std::size_t index) -> persist::CollectionItem& {
    if (index >= types_.size()) reader.Fail("more controls than ButtonTypes lists");
    if (types_[index] < 0 || types_[index] > 1) reader.Fail("control kind " + std::to_string(types_[index]) + " is unknown");
    return AddControl(types_[index]);
  });
}

const ClassInfo& TestItem::StaticClass() {
  static const ClassInfo info = ClassBuilder<TestItem>("TestItem", &CollectionItem::StaticClass())
                                    .Field("Number", &TestItem::number, 0)
                                    .Field("Label", &TestItem::label, std::string())
                                    .Build();
  return info;
}

const ClassInfo& TestFont::StaticClass() {
  static const ClassInfo info = ClassBuilder<TestFont>("TestFont", nullptr)
                                    .Field("Name", &TestFont::name, std::string())
                                    .Field("Size", &TestFont::size, 8)
                                    .Build();
  return info;
}

const ClassInfo& TestModule::StaticClass() {
  static const ClassInfo info =
      ClassBuilder<TestModule>("TestModule", &Component::StaticClass())
          .Field("AddInName", &TestModule::add_in_name, std::string())
          .Field("LoadBehavior", &TestModule::load_behavior, 3)
          .Field("Big", &TestModule::big, std::int64_t{0})
          .Field("DisplayAlerts", &TestModule::display_alerts, false)
          .Enum("Position", BarPositionTable(), &TestModule::position,
                [](TestModule& m, BarPosition p) { m.position = p; }, BarPosition::kFloating)
          .SetOf("SupportedApps", HostAppTable(), &TestModule::supported_apps,
                 [](TestModule& m, std::uint16_t v) { m.supported_apps = v; }, std::uint16_t{1})
          .Field("Wide", &TestModule::wide, std::u16string())
          .Field("Data", &TestModule::data, persist::Binary())
          .Event<persist::Persistent&>("OnError", &TestModule::on_error,
                                       [](TestModule& m, persist::MethodRef r) { m.on_error = r; })
          .Reference<TestBar>("Peer", &TestModule::peer, [](TestModule& m, TestBar* b) { m.peer = b; })
          .CollectionProperty("Items", &TestModule::items)
          .Object("Font", &TestModule::font)
          .Method("CmdBarControls0Change", &TestModule::CmdBarControls0Change)
          .Method("CmdBarControls1Change", &TestModule::CmdBarControls1Change)
          .Method("TakesANumber", &TestModule::TakesANumber)
          .Creatable()
          .Build();
  return info;
}

void TestModule::CmdBarControls0Change(persist::Persistent& sender) {
  calls.push_back("0:" + sender.class_info().name());
}

void TestModule::CmdBarControls1Change(persist::Persistent& sender) {
  calls.push_back("1:" + sender.class_info().name());
}

void TestModule::TakesANumber(int number) { calls.push_back("number " + std::to_string(number)); }

const persist::ClassRegistry& TestClasses() {
  static const persist::ClassRegistry registry = [] {
    persist::ClassRegistry r;
    r.Register(TestBar::StaticClass());
    r.Register(TestModule::StaticClass());
    return r;
  }();
  return registry;
}

}  // namespace test
