// The command bars of one host window (an application, a Word document, an Outlook explorer
// or inspector): the model the host keeps, the COM objects it hands to add-ins, and the
// user's actions on the controls.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/object.h"
#include "office/hosts.h"

namespace officesim {

class CommandBarModel;

// A control as the user finds it: by its tag (exact), by its caption, or by its place
// ("Bar name" and a 1-based position, nested positions for controls inside popups).
struct ControlQuery {
  std::wstring tag;
  std::wstring caption;
  std::wstring bar;
  std::vector<int> position;
};

class CommandBarModel {
 public:
  // A new set of bars holding the host's built-in bars and popups (none for MapPoint).
  static std::shared_ptr<CommandBarModel> Create(office::TvntOfficeHostApp host);
  virtual ~CommandBarModel() = default;

  // The _CommandBars object of this set, answering IID__CommandBars and IDispatch.
  virtual com::ComPtr<IDispatch> Object() = 0;

  // The user's actions. Each answers false when no control matches the query or the control
  // is of the wrong kind, disabled or invisible.
  // Types text into an edit or combo box and commits it: its Text changes and Change fires.
  virtual bool TypeAndCommit(const ControlQuery& control, const std::wstring& text) = 0;
  // Chooses the 1-based list item of a drop-down list or combo box: Change fires.
  virtual bool Select(const ControlQuery& control, int index) = 0;
  // Clicks a button or popup: Click fires.
  virtual bool Click(const ControlQuery& control) = 0;

  // The host rebuilds its bars: every command bar and control object handed out so far goes
  // stale (each call on it fails), while bars and controls live on behind new objects.
  virtual void Rebuild() = 0;

  // A readable dump: bars with their properties, controls in order, nested.
  virtual std::wstring Dump() const = 0;
};

}  // namespace officesim
