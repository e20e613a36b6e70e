// Small pieces the component tests share: dialogs that record instead of showing, and the
// framework error code an action raises.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "com/error.h"
#include "platform/dialogs.h"

namespace component_test {

// Answers every box and dialog with OK and records it: texts holds the text of each, in order;
// dialogs the message dialogs whole.
class RecordingDialogs : public platform::Dialogs {
 public:
  int ShowMessageBox(std::wstring_view text, std::wstring_view, unsigned) override {
    texts.emplace_back(text);
    return IDOK;
  }
  platform::DialogButton ShowMessageDialog(const platform::MessageDialog& dialog) override {
    texts.push_back(dialog.text);
    dialogs.push_back(dialog);
    return platform::DialogButton::Ok;
  }
  std::vector<std::wstring> texts;
  std::vector<platform::MessageDialog> dialogs;
};

// The code of the com::Error the action raises; 0 when it raises none.
inline long CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const com::Error& error) {
    return error.code();
  }
  return 0;
}

}  // namespace component_test
