#include "tests/persist/example_form.h"

namespace test {

void BuildExampleModule(TestModule& module) {
  module.SetName("AddInModule");
  module.add_in_name = "VNT_XLEditTest2";
  TestBar& bar = module.CreateComponent<TestBar>();
  bar.SetName("CmdBar");
  bar.SetBarName(u"TEST VNT 2");
  bar.SetDesignPosition(48, 16);
  bar.property_changed = 1;
  const char* tags[] = {kTag1, kTag2};
  const char* handlers[] = {"CmdBarControls0Change", "CmdBarControls1Change"};
  for (int i = 0; i < 2; ++i) {
    auto& edit = static_cast<TestEdit&>(bar.AddControl(1));
    edit.caption = Wide("Caption " + std::to_string(i + 1));
    edit.office_tag = Wide(tags[i]);
    edit.on_change = persist::MethodRef(*module.class_info().FindMethod(handlers[i]), module);
    edit.property_changed = 1;
  }
}

FormBytes ExampleModuleBytes() {
  FormBytes f;
  f.Start("TestModule", "AddInModule").Name("AddInName").Str("VNT_XLEditTest2").End();
  f.Name("TestBar").Name("CmdBar").Name("CommandBarName").Str("TEST VNT 2");
  f.Name("Left").Raw({0x02, 48}).Name("Top").Raw({0x02, 16});
  f.Name("ButtonTypes").Raw({0x0A}).LE32(12).LE32(2).LE32(1).LE32(1);
  f.Name("Buttons").Raw({0x0E});
  f.Raw({0x01}).Name("Caption").Str("Caption 1").Name("OfficeTag").Str(kTag1);
  f.Name("OnChange").Ident("CmdBarControls0Change").Name("PropertyChanged").Raw({0x02, 0x01}).End();
  f.Raw({0x01}).Name("Caption").Str("Caption 2").Name("OfficeTag").Str(kTag2);
  f.Name("OnChange").Ident("CmdBarControls1Change").Name("PropertyChanged").Raw({0x02, 0x01}).End();
  f.End();
  f.Name("PropertyChanged").Raw({0x02, 0x01});
  f.End().End();  // the bar's properties, then its (no) children
  f.End();        // the module's children
  return f;
}

}  // namespace test
