/*
 * Adds two domains to a collection: one with fixed attributes about server and vendor, the other
 * with one read-only variable for each counter in a table. The variables refer to the live
 * counters and load them when they are read.
 */
#include "kelo/model/vendor.h"

#include <array>

#include "kelo/model/variable.h"

namespace ostrel::kelo::model {
namespace {

struct Statistic {
  const char* identifier;
  const char* title;
  const char* description;
  // A pointer to member names the counter without naming a HandlerStats object, which lets the
  // table be constexpr. NewHandlerStats applies it to its own `stats`; a further row is all it
  // takes to publish another counter.
  HandlerStats::Counter HandlerStats::*counter;
};

constexpr auto kStatistics = std::to_array<Statistic>({
    {"requests", "HTTP(S) Requests", "Number of requests", &HandlerStats::requests},
    {"requestBytes", "HTTP(S) Request Bytes", "Number of received bytes",
     &HandlerStats::request_bytes},
    {"responseBytes", "HTTP(S) Response Bytes", "Number of sent bytes",
     &HandlerStats::response_bytes},
    {"errorResponses", "HTTP(S) Error Responses", "Number of sent error responses",
     &HandlerStats::error_responses},
});

}  // namespace

Handle<Domain> NewVendor(ChangeableCollection& collection, const VendorInfo& info) {
  return PutItem<Domain>(
      collection, BasicObject{.identifier = "~vendor",
                              .title = "Vendor Information",
                              .description = "Information about the server and the vendor",
                              .additional_attr = {{"serverName", info.server_name},
                                                  {"serverVersion", info.server_version},
                                                  {"serverDescription", info.server_description},
                                                  {"vendorName", info.vendor_name},
                                                  {"keloVersion", "1"}}});
}

Handle<Domain> NewHandlerStats(ChangeableCollection& collection, const HandlerStats& stats) {
  auto domain = PutItem<Domain>(
      collection, BasicObject{.identifier = "statistics",
                              .title = "HTTP(S) Handler Statistics",
                              .description = "Statistics of the HTTP and HTTPS handler"});
  for (const auto& [identifier, title, description, counter] : kStatistics) {
    // `count` is bound to the counter inside `stats`, not to the loop's `counter`, so it stays
    // valid after the loop, for as long as `stats` lives. The time stamp is that of the reading
    // and not of the last change of the counter.
    NewROVariable(*domain, {identifier, title, description},
                  [&count = stats.*counter] { return PV{.time = Now(), .value = count.load()}; });
  }
  return domain;
}

}  // namespace ostrel::kelo::model
