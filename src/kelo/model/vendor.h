#pragma once

#include <string>

#include "kelo/handler_stats.h"
#include "kelo/model/collection.h"

// The branches in which the server describes itself.
namespace ostrel::kelo::model {

struct VendorInfo {
  std::string server_name;
  std::string server_version;
  std::string server_description;
  std::string vendor_name;
};

// Puts the domain "~vendor" into the collection.
Handle<Domain> NewVendor(ChangeableCollection& collection, const VendorInfo& info);

// Puts the domain "statistics" into the collection. `stats` must outlive all reads of it.
Handle<Domain> NewHandlerStats(ChangeableCollection& collection, const HandlerStats& stats);

}  // namespace ostrel::kelo::model
