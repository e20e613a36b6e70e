// The host's own command bars, kept apart so that a program that brings its own maker of bars
// does not need the command bar model linked in.
#include "officesim/hosts/host.h"

namespace officesim {

BarFactory StandardBars() {
  return [](office::TvntOfficeHostApp kind) { return CommandBarModel::Create(kind); };
}

}  // namespace officesim
