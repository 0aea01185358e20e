#include "lib/conc/context.h"

#include "lib/conc/signal.h"

namespace ostrel::conc {

Result<> Context::Sleep(Clock::duration duration) const {
  if (Signal().Wait(*this, duration) == Signal::Wake::kCanceled) {
    return Canceled();
  }
  return {};
}

Error Canceled() { return Error("Canceled"); }

}  // namespace ostrel::conc
