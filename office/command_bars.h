// Typed wrappers of the host's command bar object model. Each wraps a host object queried
// for its Office interface and calls its members late-bound by name; an omitted optional
// argument is the automation "missing" value; a failed call raises com::Error with the host's
// HRESULT and description. The names drop the leading underscore of the Office interface
// names (_CommandBars, _CommandBarButton, _CommandBarComboBox), which C++ reserves.
#pragma once

#include <windows.h>

#include <string>

#include "com/dispatch.h"
#include "com/variant.h"

namespace office {

// The common part: an empty wrapper stands for "no object".
class HostObjectRef {
 public:
  HostObjectRef() = default;
  bool empty() const noexcept { return object_.empty(); }
  explicit operator bool() const noexcept { return !empty(); }
  IDispatch* get() const noexcept { return object_.get(); }
  const com::Dispatch& dispatch() const noexcept { return object_; }

 protected:
  explicit HostObjectRef(com::Dispatch object) : object_(std::move(object)) {}
  // Queries object for iid; raises com::Error (E_NOINTERFACE) when it does not answer.
  static com::Dispatch Query(IUnknown* object, const IID& iid);
  // Queries the object a host call answered; empty for Nothing or an object without iid.
  static com::Dispatch TryQuery(const com::Variant& value, const IID& iid);
  // Queries the object a host call answered; com::Error for Nothing or an object without iid.
  static com::Dispatch QueryAnswer(const com::Variant& value, const IID& iid);

  std::wstring GetText(const wchar_t* name) const { return object_.Get(name).ToString(); }
  long GetLong(const wchar_t* name) const { return object_.Get(name).ToLong(); }
  bool GetBool(const wchar_t* name) const { return object_.Get(name).ToBool(); }
  void PutText(const wchar_t* name, const std::wstring& value) const { object_.Put(name, value); }
  void PutLong(const wchar_t* name, long value) const { object_.Put(name, value); }
  void PutBool(const wchar_t* name, bool value) const { object_.Put(name, value); }

  com::Dispatch object_;
};

class CommandBarControls;

// CommandBarControl: what every control kind has.
class CommandBarControl : public HostObjectRef {
 public:
  CommandBarControl() = default;
  static CommandBarControl Query(IUnknown* object);
  // The object a host call answered; com::Error when it is Nothing or not of this kind.
  static CommandBarControl From(const com::Variant& value);
  // As From, but empty for Nothing or another kind.
  static CommandBarControl TryFrom(const com::Variant& value);

  std::wstring Tag() const { return GetText(L"Tag"); }
  void SetTag(const std::wstring& value) const { PutText(L"Tag", value); }
  long Id() const { return GetLong(L"Id"); }
  long Type() const { return GetLong(L"Type"); }
  bool BuiltIn() const { return GetBool(L"BuiltIn"); }
  void Delete(const com::Variant& temporary = com::Variant::Missing()) const;

  bool BeginGroup() const { return GetBool(L"BeginGroup"); }
  void SetBeginGroup(bool value) const { PutBool(L"BeginGroup", value); }
  std::wstring Caption() const { return GetText(L"Caption"); }
  void SetCaption(const std::wstring& value) const { PutText(L"Caption", value); }
  std::wstring DescriptionText() const { return GetText(L"DescriptionText"); }
  void SetDescriptionText(const std::wstring& value) const { PutText(L"DescriptionText", value); }
  bool Enabled() const { return GetBool(L"Enabled"); }
  void SetEnabled(bool value) const { PutBool(L"Enabled", value); }
  long Height() const { return GetLong(L"Height"); }
  void SetHeight(long value) const { PutLong(L"Height", value); }
  long HelpContextId() const { return GetLong(L"HelpContextId"); }
  void SetHelpContextId(long value) const { PutLong(L"HelpContextId", value); }
  std::wstring HelpFile() const { return GetText(L"HelpFile"); }
  void SetHelpFile(const std::wstring& value) const { PutText(L"HelpFile", value); }
  std::wstring Parameter() const { return GetText(L"Parameter"); }
  void SetParameter(const std::wstring& value) const { PutText(L"Parameter", value); }
  long Priority() const { return GetLong(L"Priority"); }
  void SetPriority(long value) const { PutLong(L"Priority", value); }
  std::wstring TooltipText() const { return GetText(L"TooltipText"); }
  void SetTooltipText(const std::wstring& value) const { PutText(L"TooltipText", value); }
  bool Visible() const { return GetBool(L"Visible"); }
  void SetVisible(bool value) const { PutBool(L"Visible", value); }
  long Width() const { return GetLong(L"Width"); }
  void SetWidth(long value) const { PutLong(L"Width", value); }

 protected:
  explicit CommandBarControl(com::Dispatch object) : HostObjectRef(std::move(object)) {}
};

// _CommandBarButton.
class CommandBarButton : public CommandBarControl {
 public:
  CommandBarButton() = default;
  static CommandBarButton Query(IUnknown* object);
  // The object a host call answered; com::Error when it is Nothing or not of this kind.
  static CommandBarButton From(const com::Variant& value);
  // As From, but empty for Nothing or another kind.
  static CommandBarButton TryFrom(const com::Variant& value);

  long FaceId() const { return GetLong(L"FaceId"); }
  void SetFaceId(long value) const { PutLong(L"FaceId", value); }
  // Takes the picture that is on the clipboard as the button's face.
  void PasteFace() const { object_.Call(L"PasteFace"); }
  std::wstring ShortcutText() const { return GetText(L"ShortcutText"); }
  void SetShortcutText(const std::wstring& value) const { PutText(L"ShortcutText", value); }
  long State() const { return GetLong(L"State"); }
  void SetState(long value) const { PutLong(L"State", value); }
  long Style() const { return GetLong(L"Style"); }
  void SetStyle(long value) const { PutLong(L"Style", value); }
  long HyperlinkType() const { return GetLong(L"HyperlinkType"); }
  void SetHyperlinkType(long value) const { PutLong(L"HyperlinkType", value); }

 private:
  explicit CommandBarButton(com::Dispatch object) : CommandBarControl(std::move(object)) {}
};

// _CommandBarComboBox: edit boxes, drop-down lists and combo boxes.
class CommandBarComboBox : public CommandBarControl {
 public:
  CommandBarComboBox() = default;
  static CommandBarComboBox Query(IUnknown* object);
  // The object a host call answered; com::Error when it is Nothing or not of this kind.
  static CommandBarComboBox From(const com::Variant& value);
  // As From, but empty for Nothing or another kind.
  static CommandBarComboBox TryFrom(const com::Variant& value);

  void AddItem(const std::wstring& text, const com::Variant& index = com::Variant::Missing()) const;
  void Clear() const { object_.Call(L"Clear"); }
  long DropDownLines() const { return GetLong(L"DropDownLines"); }
  void SetDropDownLines(long value) const { PutLong(L"DropDownLines", value); }
  long DropDownWidth() const { return GetLong(L"DropDownWidth"); }
  void SetDropDownWidth(long value) const { PutLong(L"DropDownWidth", value); }
  long ListHeaderCount() const { return GetLong(L"ListHeaderCount"); }
  void SetListHeaderCount(long value) const { PutLong(L"ListHeaderCount", value); }
  long ListIndex() const { return GetLong(L"ListIndex"); }
  void SetListIndex(long value) const { PutLong(L"ListIndex", value); }
  long Style() const { return GetLong(L"Style"); }
  void SetStyle(long value) const { PutLong(L"Style", value); }
  std::wstring Text() const { return GetText(L"Text"); }
  void SetText(const std::wstring& value) const { PutText(L"Text", value); }

 private:
  explicit CommandBarComboBox(com::Dispatch object) : CommandBarControl(std::move(object)) {}
};

// CommandBarControls, reached only through Controls.
class CommandBarControls : public HostObjectRef {
 public:
  CommandBarControls() = default;
  // The collection a host call answered (Controls of a bar or popup).
  static CommandBarControls From(const com::Variant& value);

  long Count() const { return GetLong(L"Count"); }
  // 1-based.
  CommandBarControl Item(long index) const;
  CommandBarControl Add(const com::Variant& type = com::Variant::Missing(),
                        const com::Variant& id = com::Variant::Missing(),
                        const com::Variant& parameter = com::Variant::Missing(),
                        const com::Variant& before = com::Variant::Missing(),
                        const com::Variant& temporary = com::Variant::Missing()) const;

 private:
  explicit CommandBarControls(com::Dispatch object) : HostObjectRef(std::move(object)) {}
};

// CommandBarPopup.
class CommandBarPopup : public CommandBarControl {
 public:
  CommandBarPopup() = default;
  static CommandBarPopup Query(IUnknown* object);
  // The object a host call answered; com::Error when it is Nothing or not of this kind.
  static CommandBarPopup From(const com::Variant& value);
  // As From, but empty for Nothing or another kind.
  static CommandBarPopup TryFrom(const com::Variant& value);

  CommandBarControls Controls() const { return CommandBarControls::From(object_.Get(L"Controls")); }

 private:
  explicit CommandBarPopup(com::Dispatch object) : CommandBarControl(std::move(object)) {}
};

// CommandBar.
class CommandBar : public HostObjectRef {
 public:
  CommandBar() = default;
  static CommandBar Query(IUnknown* object);
  // The object a host call answered; com::Error when it is Nothing or not of this kind.
  static CommandBar From(const com::Variant& value);
  // As From, but empty for Nothing or another kind.
  static CommandBar TryFrom(const com::Variant& value);

  std::wstring Name() const { return GetText(L"Name"); }
  void SetName(const std::wstring& value) const { PutText(L"Name", value); }
  std::wstring NameLocal() const { return GetText(L"NameLocal"); }
  void SetNameLocal(const std::wstring& value) const { PutText(L"NameLocal", value); }
  bool BuiltIn() const { return GetBool(L"BuiltIn"); }
  CommandBarControls Controls() const { return CommandBarControls::From(object_.Get(L"Controls")); }
  void Delete() const { object_.Call(L"Delete"); }
  // Empty when nothing matches.
  CommandBarControl FindControl(const com::Variant& type = com::Variant::Missing(),
                                const com::Variant& id = com::Variant::Missing(),
                                const com::Variant& tag = com::Variant::Missing(),
                                const com::Variant& visible = com::Variant::Missing(),
                                const com::Variant& recursive = com::Variant::Missing()) const;
  bool Enabled() const { return GetBool(L"Enabled"); }
  void SetEnabled(bool value) const { PutBool(L"Enabled", value); }
  bool Visible() const { return GetBool(L"Visible"); }
  void SetVisible(bool value) const { PutBool(L"Visible", value); }
  long Position() const { return GetLong(L"Position"); }
  void SetPosition(long value) const { PutLong(L"Position", value); }
  long Protection() const { return GetLong(L"Protection"); }
  void SetProtection(long value) const { PutLong(L"Protection", value); }
  long Left() const { return GetLong(L"Left"); }
  void SetLeft(long value) const { PutLong(L"Left", value); }
  long Top() const { return GetLong(L"Top"); }
  void SetTop(long value) const { PutLong(L"Top", value); }
  long RowIndex() const { return GetLong(L"RowIndex"); }
  void SetRowIndex(long value) const { PutLong(L"RowIndex", value); }

 private:
  explicit CommandBar(com::Dispatch object) : HostObjectRef(std::move(object)) {}
};

// _CommandBars.
class CommandBars : public HostObjectRef {
 public:
  CommandBars() = default;
  static CommandBars Query(IUnknown* object);
  // The object a host call answered; com::Error when it is Nothing or not of this kind.
  static CommandBars From(const com::Variant& value);
  // As From, but empty for Nothing or another kind.
  static CommandBars TryFrom(const com::Variant& value);

  long Count() const { return GetLong(L"Count"); }
  // By 1-based index or by name.
  CommandBar Item(const com::Variant& index) const;
  CommandBar Add(const com::Variant& name = com::Variant::Missing(),
                 const com::Variant& position = com::Variant::Missing(),
                 const com::Variant& menu_bar = com::Variant::Missing(),
                 const com::Variant& temporary = com::Variant::Missing()) const;
  // Searches every bar, popups included; empty when nothing matches.
  CommandBarControl FindControl(const com::Variant& type = com::Variant::Missing(),
                                const com::Variant& id = com::Variant::Missing(),
                                const com::Variant& tag = com::Variant::Missing(),
                                const com::Variant& visible = com::Variant::Missing()) const;

 private:
  explicit CommandBars(com::Dispatch object) : HostObjectRef(std::move(object)) {}
};

}  // namespace office
