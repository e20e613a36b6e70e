// The popup: a menu entry that opens a sub-menu of its own controls (which may be popups
// again). A custom popup (OfficeID 1) is made by the add-in; a built-in one is the host's,
// found by its Id, and the add-in only hangs its own controls into it. Popups have no sink.
#pragma once

#include <cstdint>
#include <vector>

#include "component/control.h"
#include "office/command_bars.h"

namespace vnt {

class TvntCommandBarPopup : public TvntCommandBarControl {
 public:
  explicit TvntCommandBarPopup(persist::Collection& collection);
  // Frees the nested controls; drops the host references without touching the host.
  ~TvntCommandBarPopup() override;

  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  std::int32_t ControlKind() const override { return ckPopup; }
  // The common push; a custom popup's applied revision is recorded.
  bool ApplyStoredProperties(Push push) override;
  // Popups report no events.
  void DoControlEvent() override {}
  // Deletes the add-in's nested controls from the host (last first), then the popup itself
  // unless it is built in; the popup always ends detached. Host failures propagate.
  void DeleteHostControl(bool temporary) override;
  // Attaches a found host popup, or none. An object that is no popup attaches none, or raises
  // com::Error when strict.
  void AttachHostControl(const office::CommandBarControl& found, bool strict) override;
  void Assign(const TvntCommandBarControl& source) override;

  TvntCommandBarControls& Controls() noexcept { return controls_; }
  const TvntCommandBarControls& Controls() const noexcept { return controls_; }
  // Copies the given controls.
  void SetControls(const TvntCommandBarControls& controls) { controls_.Assign(controls); }

  const office::CommandBarPopup& HostPopup() const noexcept { return host_popup_; }

  // The stored form's ButtonTypes of the nested controls: refilled when written, read before
  // the controls are.
  mutable std::vector<std::int32_t> ControlTypes;

 private:
  void Detach() noexcept;

  TvntCommandBarControls controls_{this};
  office::CommandBarPopup host_popup_;
};

// Finds a custom popup in the host by its tag, a built-in one by its Id (both first inside the
// owning bar's host bar, then over all bars), or adds a missing custom one (unless, with
// Push::kPerRecord, the user deleted it in this revision) to the parent's host popup or the
// bar's host bar. Then it attaches it, applies a custom popup's stored properties (always, for
// one it added) and builds the nested controls (each made whatever the records say inside a
// popup it added). Runs inside CreateHostControl's guarded block; failures propagate to it.
void CreateHostPopup(TvntCOMAddInModule& module, TvntCommandBarPopup& popup, TvntCommandBar& bar,
                     TvntCommandBarPopup* parent, Push push);
// The popup's host control as it is now: a custom one by tag, a built-in one by Id, in the
// owning bar's host bar first, then over all bars; none when absent.
office::CommandBarControl FindHostPopup(TvntCOMAddInModule& module, const TvntCommandBarPopup& popup);
// Re-attaches the nested controls (recursively) to the existing host objects; creates
// nothing, pushes nothing. Failures propagate.
void ReconnectPopupControls(TvntCommandBarPopup& popup);

}  // namespace vnt
