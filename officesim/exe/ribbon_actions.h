// A person's actions on the ribbon of the host's active window. The script's press,
// ribbon-type, ribbon-select and ribbon-tab and the main window's ribbon controls all act
// through Perform, so a click in the window is exactly the script's command.
#pragma once

#include <string>

#include "officesim/hosts/host.h"
#include "officesim/ribbon/ribbon_host.h"

namespace officesim {

struct RibbonAction {
  enum class Kind { Press, Type, Select, Tab };
  Kind kind = Kind::Press;
  ribbon::RibbonQuery control;
  std::wstring text;  // Type
  int index = 0;      // Select, from 0
};

// Runs the action as a host action. com::Error when the host shows no ribbon or no enabled,
// visible control (or tab) of the right kind matches.
void Perform(Host& host, const RibbonAction& action);

// The action as the script writes it: `press id:go`.
std::wstring ScriptLine(const RibbonAction& action);

}  // namespace officesim
