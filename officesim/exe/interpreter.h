// Runs a host program's script on its UI thread: each line is echoed to the transcript,
// run against the driver, and followed by what it made happen (the host's calls on its
// add-ins, dialogs shown, add-in keys the host could not read) and what it printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "officesim/exe/bar_script.h"
#include "officesim/exe/main_window.h"
#include "officesim/exe/transcript.h"
#include "officesim/hosts/driver.h"
#include "officesim/ribbon/ribbon_host.h"

namespace officesim {

class Interpreter {
 public:
  Interpreter(Driver& driver, MainWindow& window, Transcript& transcript) noexcept
      : driver_(driver), window_(window), out_(transcript), watches_(transcript) {
    window_.ShowBars(driver_.host());
    window_.OnUserActions([this](const std::vector<UserAction>& actions) { UserActed(actions); });
  }
  ~Interpreter() { window_.OnUserActions(nullptr); }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs one line of the script; a bad line is reported with its number and the script
  // goes on. Never throws.
  void Run(int line_number, std::wstring_view line) noexcept;
  // The end of the script: starts the host when nothing did, and quits it when running.
  void Finish() noexcept;

  // Prints what the host recorded so far, its crash included, from the process's last moments
  // (an add-in ended it through abort).
  void ReportCrash() noexcept { ReportEffects(); }

  // False once any command failed.
  bool succeeded() const noexcept { return succeeded_; }
  // The program's exit code: 3 when the host crashed, else 0 when every command succeeded, 1 otherwise.
  int exit_code() const noexcept { return crashed_ ? 3 : succeeded_ ? 0 : 1; }
  // The host quit by itself (its application's Quit) or its main window was closed.
  bool ended() const noexcept;

  struct Command;

 private:
  using Words = std::vector<std::wstring>;

  static const std::vector<Command>& Commands();

  void Execute(const Command& command, const Words& args);
  void StartIfNeeded();
  void ReportEffects();
  void Fail(int line_number, std::wstring_view message) noexcept;

  // The commands, each given the words after the command's name.
  void Start(const Words&);
  void QuitHost(const Words&);
  void Load(const Words& args);
  void Unload(const Words& args);
  void Remove(const Words& args);
  void Enable(const Words& args);
  void Type(const Words& args);
  void Select(const Words& args);
  // Prints "(no add-in listened)" when the action just done fired an event no sink received.
  void SayWhenNobodyListened();
  void Click(const Words& args);
  void Rebuild(const Words&);
  void Dump(const Words&);
  void OpenDocument(const Words& args);
  void ActivateDocument(const Words& args);
  void CloseDocument(const Words& args);
  void OpenExplorer(const Words& args);
  void ActivateExplorer(const Words& args);
  void CloseExplorer(const Words& args);
  void OpenInspector(const Words& args);
  void ActivateInspector(const Words& args);
  void CloseInspector(const Words& args);
  void ShowOptions(const Words& args);
  void ShowFolderProperties(const Words& args);
  void PrintPages(const std::vector<std::wstring>& titles);
  void Answer(const Words& args);
  void AddFault(const Words& args);
  void ClearFaults(const Words&);
  void Calls(const Words&);
  void AddIns(const Words&);
  void Live(const Words&);
  void Dialogs(const Words&);
  void Window(const Words&);
  void Wait(const Words& args);
  void AddBar(const Words& args);
  void AddControl(const Words& args);
  void Watch(const Words& args);
  void Screenshot(const Words& args);
  void ShowRibbon(const Words&);
  void Press(const Words& args);
  void RibbonType(const Words& args);
  void RibbonSelect(const Words& args);
  void RibbonTab(const Words& args);
  void UserActed(const std::vector<UserAction>& actions) noexcept;
  void UiErrors(const Words& args);
  void OpenWorkbook(const Words& args);
  void ActivateWorkbook(const Words& args);
  void CloseWorkbook(const Words& args);

  Driver& driver_;
  MainWindow& window_;
  Transcript& out_;
  EventWatches watches_;
  bool started_ = false;
  bool succeeded_ = true;
  bool end_reported_ = false;
  bool crashed_ = false;
  ULONG blocked_reported_ = 0;  // the references last reported as keeping Outlook from quitting
  size_t log_seen_ = 0;
  size_t dialogs_seen_ = 0;
  size_t problems_seen_ = 0;
  size_t ui_errors_seen_ = 0;
};

}  // namespace officesim
