#include "officesim/hosts/driver.h"

namespace officesim {

namespace {

platform::DialogWatcher::Decide AnswerFrom(std::shared_ptr<std::atomic<int>> answer) {
  return [answer](const platform::DialogRecord&) { return answer->load(); };
}

HostOptions HostOptionsOf(DriverOptions options) {
  HostOptions host;
  host.bars = options.bars ? std::move(options.bars) : StandardBars();
  host.outlook_explorer = options.outlook_explorer;
  host.bar_file = std::move(options.bar_file);
  host.add_in_classes = std::move(options.add_in_classes);
  host.version = options.version;
  return host;
}

}  // namespace

Driver::Driver(office::TvntOfficeHostApp kind, DriverOptions options)
    : answer_(std::make_shared<std::atomic<int>>(options.dialog_answer)),
      watcher_(AnswerFrom(answer_)),
      host_(std::make_unique<Host>(kind, HostOptionsOf(std::move(options)))) {}

Driver::~Driver() { host_.reset(); }

std::vector<std::wstring> Driver::ExtensibilityTranscript() const {
  std::vector<std::wstring> lines;
  for (const ExtensibilityCall& call : host_->ExtensibilityLog()) lines.push_back(DescribeExtensibilityCall(call));
  return lines;
}

}  // namespace officesim
