// The component test add-in: a bar "TEST VNT 2" with two edit boxes in Excel, each committed
// text shown in a message box.
#pragma once

#include "component/vntAddIn.h"
#include "vntXLEditTest2_TLB.h"

class TVNT_XLEditTest2 : public vnt::TvntAddin<TVNT_XLEditTest2, IVNT_XLEditTest2> {
 public:
  using TvntAddin::TvntAddin;
};

class TAddInModule : public vnt::TvntCOMAddInModule {
 public:
  // Create: the module with its stored form.
  explicit TAddInModule(persist::Component* owner);

  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  void CmdBarControls0Change(vnt::TvntCommandBarEdit& sender);
  void CmdBarControls1Change(vnt::TvntCommandBarEdit& sender);
};
