// Test-only component classes shaped like the framework's: a module holding bars, whose
// controls are items of several classes streamed through extra stream properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "persist/class_info.h"
#include "persist/collection.h"
#include "persist/component.h"
#include "persist/reader.h"
#include "persist/writer.h"

namespace test {

enum class BarPosition { kLeft = 0, kTop = 1, kFloating = 4 };
const persist::EnumTable& BarPositionTable();
const persist::EnumTable& HostAppTable();

class TestControl : public persist::CollectionItem {
 public:
  explicit TestControl(persist::Collection& collection) : CollectionItem(collection) {}
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }
  virtual std::int32_t kind() const = 0;

  std::u16string caption;
  std::u16string office_tag;
  bool enabled = true;
  std::int32_t property_changed = 0;
};

class TestButton : public TestControl {
 public:
  using TestControl::TestControl;
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }
  std::int32_t kind() const override { return 0; }

  persist::MethodRef on_click;
};

class TestEdit : public TestControl {
 public:
  using TestControl::TestControl;
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }
  std::int32_t kind() const override { return 1; }

  persist::MethodRef on_change;
};

class TestBar : public persist::Component {
 public:
  explicit TestBar(persist::Component* owner) : Component(owner) {}
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  const std::u16string& bar_name() const { return bar_name_; }
  // Records whether the bar was being read when the name was set.
  void SetBarName(const std::u16string& name) {
    bar_name_ = name;
    name_set_while_loading = loading();
  }
  void Loaded() override { ++loaded_calls; }
  // The control of kind code kind (0 button, 1 edit), appended to controls.
  TestControl& AddControl(std::int32_t kind);

  persist::Collection controls{this, nullptr};
  BarPosition position = BarPosition::kFloating;
  std::int32_t left = -1;
  bool visible = true;
  std::int32_t property_changed = 0;
  bool name_set_while_loading = false;
  int loaded_calls = 0;

 private:
  void ReadButtonTypes(persist::Reader& reader);
  void WriteButtonTypes(persist::Writer& writer) const;
  void ReadButtons(persist::Reader& reader);

  std::u16string bar_name_;
  std::vector<std::int32_t> types_;
};

// A plain item class for the module's own collection.
class TestItem : public persist::CollectionItem {
 public:
  explicit TestItem(persist::Collection& collection) : CollectionItem(collection) {}
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  std::int32_t number = 0;
  std::string label;
};

// A nested object whose properties are stored by dotted names.
class TestFont : public persist::Persistent {
 public:
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  std::string name;
  std::int32_t size = 8;
};

// The root: a property of every type, published handlers, bars as children.
class TestModule : public persist::Component {
 public:
  explicit TestModule(persist::Component* owner = nullptr) : Component(owner) {}
  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  void CmdBarControls0Change(persist::Persistent& sender);
  void CmdBarControls1Change(persist::Persistent& sender);
  void TakesANumber(int number);

  std::string add_in_name;
  std::int32_t load_behavior = 3;
  std::int64_t big = 0;
  bool display_alerts = false;
  BarPosition position = BarPosition::kFloating;
  std::uint16_t supported_apps = 1;
  std::u16string wide;
  persist::Binary data;
  persist::MethodRef on_error;
  TestBar* peer = nullptr;
  persist::Collection items{this, [](persist::Collection& c) { return std::make_unique<TestItem>(c); }};
  TestFont font;

  std::vector<std::string> calls;
};

// The registry of the creatable test classes.
const persist::ClassRegistry& TestClasses();

}  // namespace test
