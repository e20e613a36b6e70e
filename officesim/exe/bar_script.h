// Script commands that act on the active window's command bars as an add-in would, through
// the object model (so their calls show in the trace): add a bar, add a control, and watch a
// control's events, printing each as the add-in's sink received it.
#pragma once

#include <string>
#include <vector>

#include "com/connection_point.h"
#include "officesim/exe/transcript.h"

namespace officesim {

class Host;

// A temporary bar at the top, shown. com::Error as CommandBars.Add answers (a name in use).
void AddScriptBar(Host& host, const std::wstring& name);

// A temporary control at the end of the bar ("Bar", or "Bar/3" for inside the popup that is
// its third control): kind is Button, Edit, DropDown, ComboBox or Popup; items fill a list. ScriptError for a bad kind,
// com::Error as the object model answers.
void AddScriptControl(Host& host, const std::wstring& bar, const std::wstring& kind, const std::wstring& tag,
                      const std::wstring& caption, const std::vector<std::wstring>& items);

// Sinks on controls: each event prints "event Click <tag>" or "event Change <tag> "<text>""
// (the text read back from Ctrl, as an add-in would).
class EventWatches {
 public:
  explicit EventWatches(Transcript& out) noexcept : out_(out) {}
  // Connects a sink to the first control carrying tag. ScriptError when none does.
  void Watch(Host& host, const std::wstring& tag);
  // Disconnects every sink (before the host quits: it would release them anyway).
  void Clear() noexcept { tokens_.clear(); }

 private:
  Transcript& out_;
  std::vector<com::AdviseToken> tokens_;
};

}  // namespace officesim
