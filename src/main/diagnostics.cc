#include "main/diagnostics.h"

#include <utility>

#include "kelo/model/variable.h"

namespace ostrel::main {

void NewDiagnostics(kelo::model::ChangeableCollection& collection, const LogBuffer& log) {
  const auto read = [&log] {
    any::List lines;
    for (const LogBuffer::Message& message : log.Messages()) {
      lines.emplace_back(any::List(message.begin(), message.end()));
    }
    return kelo::PV{.time = kelo::Now(), .value = any::Map{{"Log", std::move(lines)}}};
  };
  NewROVariable(collection,
                {.identifier = "diagnostics",
                 .title = "Diagnostics",
                 .description = "Diagnostic information about Ostrel components and connections"},
                read);
}

}  // namespace ostrel::main
