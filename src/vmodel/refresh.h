#pragma once

#include <functional>

#include "kelo/model/collection.h"

namespace ostrel::vmodel {

// Puts the variable "refresh" into the collection. Writing true to it calls `refresh`, which must
// be thread-safe and never wait.
void NewRefreshVar(kelo::model::ChangeableCollection& collection, std::function<void()> refresh);

}  // namespace ostrel::vmodel
