#pragma once

#include "kelo/model/collection.h"
#include "main/log_buffer.h"

namespace ostrel::main {

// Puts the variable that shows the latest log lines into the collection. `log` must outlive all
// reads of it.
void NewDiagnostics(kelo::model::ChangeableCollection& collection, const LogBuffer& log);

}  // namespace ostrel::main
