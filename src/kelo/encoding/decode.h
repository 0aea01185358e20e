#pragma once

#include <string_view>
#include <vector>

#include "kelo/meta_service.h"
#include "kelo/pv.h"
#include "kelo/service.h"
#include "lib/result.h"

// The protocol's records from JSON. Their keys are matched without regard to case, and every error
// is a kBadRequest.
namespace ostrel::kelo::encoding {

// Takes an object with no keys but "ts", "v" and "s". A "ts" of 0, or none, is the current time.
Result<PV> BytesToPV(std::string_view bytes);

// What BytesToPV refuses becomes the value itself: as JSON if it is JSON, otherwise as text.
PV BytesToPVLenient(std::string_view bytes);

// Here a "ts" of 0 is the epoch.
Result<std::vector<PV>> BytesToHist(std::string_view bytes);

Result<ExgDataParams> BytesToExgDataParams(std::string_view bytes);
Result<AttrValues> BytesToAttributes(std::string_view bytes);

}  // namespace ostrel::kelo::encoding
