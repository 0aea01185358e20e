/*
 * Adds a variable that works like a push button: it reads as false at any time, and writing true
 * runs the callback on the writing thread before the write returns.
 */
#include "vmodel/refresh.h"

#include <utility>

#include "kelo/error.h"
#include "kelo/model/variable.h"

namespace ostrel::vmodel {

void NewRefreshVar(kelo::model::ChangeableCollection& collection, std::function<void()> refresh) {
  const auto read = [] { return kelo::PV{.time = kelo::Now(), .value = false}; };
  const auto write = [refresh = std::move(refresh)](const kelo::PV& pv) -> Result<> {
    // Tested before the type, so a value in a bad state is dropped with success, whatever it
    // holds.
    if (pv.state.Bad()) {
      return {};
    }
    const auto* wanted = pv.value.As<bool>();
    if (wanted == nullptr) {
      return kelo::NewErrorf(kelo::kBadRequest, "Process value is not of type boolean");
    }
    // False is accepted without effect, so writing back what was read triggers nothing.
    if (*wanted) {
      refresh();
    }
    return {};
  };
  NewVariable(collection,
              {.identifier = "refresh",
               .title = "Refresh",
               .description = "Refreshes the meta information from the CCU."},
              read, write);
}

}  // namespace ostrel::vmodel
