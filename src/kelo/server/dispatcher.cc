/*
 * Chooses an operation by the last segment of the path and by the method, decodes the body or the
 * query parameters, calls the service and encodes the outcome as a Reply. Process values and
 * histories go through restricted_, and so do the entries of an exchange, while properties and
 * queries go to the service directly. A failure at any step is returned as an error for the caller
 * to answer. The entry limit of an exchange and the check of a browser's GET come before the first
 * write.
 */
#include "kelo/server/dispatcher.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kelo/encoding/decode.h"
#include "kelo/encoding/encode.h"
#include "kelo/error.h"
#include "kelo/server/history_range.h"
#include "lib/http/site.h"
#include "lib/text/path.h"

namespace ostrel::kelo::server {
namespace {

constexpr int kOk = 200;
constexpr int kCreated = 201;

// Real paths reach the size limit of a request first. An empty entry takes three bytes there, and
// hundreds in the making of the reply.
constexpr size_t kMaxExgDataEntries = 100'000;

// Takes the outcome of a write directly, so a call of the service can be its argument. Success
// gives status 200 with an empty body.
Result<Reply> EmptyReply(Result<> outcome) {
  RETURN_IF_ERROR(std::move(outcome));
  return Reply{.status = kOk};
}

Result<Reply> JSONReply(Result<std::string> encoded) {
  ASSIGN_OR_RETURN(std::string body, std::move(encoded));
  return Reply{.status = kOk, .body = std::move(body)};
}

}  // namespace

Result<Reply> Dispatcher::Serve(std::string_view path) {
  // A trailing slash does not hide the marker: "/~exgdata/" still goes to ServeExgData, where
  // CheckMetaRequest refuses it with 404.
  const std::string_view marker = text::BaseName(path);
  if (marker == kPVMarker) {
    return ServePV(path);
  }
  if (marker == kHistoryMarker) {
    return ServeHistory(path);
  }
  if (marker == kQueryMarker) {
    return ServeQuery(path);
  }
  if (marker == kExgDataMarker) {
    return ServeExgData(path);
  }
  return ServeProperties(path);
}

Result<Reply> Dispatcher::ServePV(std::string_view path) {
  const std::string object = text::ParentPath(path);
  if (request_.method == "PUT") {
    ASSIGN_OR_RETURN(const PV pv, encoding::BytesToPV(body_));
    return EmptyReply(restricted_.WritePV(object, pv));
  }
  if (request_.method != "GET") {
    return NewErrorf(kMethodNotAllowed, "Method {} not allowed for PV {}", request_.method, path);
  }
  // An empty parameter counts as absent, so "?writepv=" reads the value.
  if (const std::string written = Parameter("writepv"); !written.empty()) {
    RETURN_IF_ERROR(CheckPageMayWrite());
    // The lenient decoding has no error to check, as text that is no JSON is taken as a string:
    // "writepv=on+and%20on" writes "on and on".
    return EmptyReply(restricted_.WritePV(object, encoding::BytesToPVLenient(written)));
  }
  ASSIGN_OR_RETURN(PV pv, restricted_.ReadPV(object));
  // The simple format carries the value alone; time and state are dropped.
  if (Parameter("format") == "simple") {
    return Reply{.status = kOk,
                 .body = any::ToString(pv.value),
                 .content_type = "text/plain; charset=utf-8"};
  }
  return JSONReply(encoding::PVToBytes(std::move(pv)));
}

Result<Reply> Dispatcher::ServeHistory(std::string_view path) {
  const std::string object = text::ParentPath(path);
  if (request_.method == "GET") {
    ASSIGN_OR_RETURN(const auto range, ParseHistoryRange(request_, settings_.history_size_limit));
    ASSIGN_OR_RETURN(auto history,
                     restricted_.ReadHistory(object, range.begin, range.end, range.limit));
    return JSONReply(encoding::HistToBytes(std::move(history)));
  }
  if (request_.method == "PUT") {
    ASSIGN_OR_RETURN(const auto history, encoding::BytesToHist(body_));
    return EmptyReply(restricted_.WriteHistory(object, history));
  }
  return NewErrorf(kMethodNotAllowed, "Method {} not allowed for history {}", request_.method,
                   path);
}

Result<Reply> Dispatcher::ServeQuery(std::string_view path) {
  RETURN_IF_ERROR(CheckMetaRequest("Query", "GET", path));
  std::vector<std::string> patterns = request_.QueryValues("~path");
  // All patterns are checked and stripped before the query starts, so a single wrong one refuses
  // the request. With the prefix "/p", "/p/c" becomes "/c".
  for (std::string& pattern : patterns) {
    if (!pattern.starts_with(settings_.url_prefix)) {
      return NewErrorf(kNotFound, "Path prefix does not match: {}", pattern);
    }
    pattern.erase(0, settings_.url_prefix.size());
  }
  std::string list = "[";
  RETURN_IF_ERROR(Meta()->Query(patterns, [&](QueryResult result) -> Result<> {
    ASSIGN_OR_RETURN(const std::string element,
                     encoding::QueryResultToBytes(std::move(result), settings_.url_prefix));
    // Checked for each result before it is appended, so that an oversized reply is given up on the
    // way instead of being built to its end. The error stops the query and becomes the answer in
    // place of the partial list.
    if (list.size() + element.size() > settings_.query_size_limit) {
      return NewErrorf(kBadRequest, "Results of query are too large: Use several queries");
    }
    // A size of 1 means that there is only the opening bracket, so the first element gets no
    // comma.
    list.append(list.size() > 1 ? "," : "").append(element);
    return {};
  }));
  return JSONReply(std::move(list) + ']');
}

Result<Reply> Dispatcher::ServeExgData(std::string_view path) {
  RETURN_IF_ERROR(CheckMetaRequest("ExgData", "PUT", path));
  ASSIGN_OR_RETURN(const auto params, encoding::BytesToExgDataParams(body_));
  // Writes and reads count together: one write with 100,000 reads makes 100,001 entries and is
  // refused. This must stay ahead of the exchange, so that a refused request has written nothing.
  if (params.writes.size() + params.read_paths.size() > kMaxExgDataEntries) {
    return NewErrorf(kBadRequest, "ExgData request has more than {} entries", kMaxExgDataEntries);
  }
  // On top of the restriction, so that each entry is checked like a request of its own.
  return JSONReply(encoding::ExgDataResultsToBytes(BasicMetaService(restricted_).ExgData(params)));
}

Result<Reply> Dispatcher::ServeProperties(std::string_view path) {
  if (request_.method == "GET") {
    ASSIGN_OR_RETURN(Properties properties, service_.ReadProperties(path));
    return JSONReply(encoding::PropertiesToBytes(std::move(properties), settings_.url_prefix));
  }
  if (request_.method == "PUT") {
    ASSIGN_OR_RETURN(const AttrValues attributes, encoding::BytesToAttributes(body_));
    ASSIGN_OR_RETURN(const bool created, service_.WriteProperties(path, attributes));
    return Reply{.status = created ? kCreated : kOk};
  }
  if (request_.method == "DELETE") {
    return EmptyReply(service_.Delete(path));
  }
  return NewErrorf(kMethodNotAllowed, "Method {} not allowed for {}", request_.method, path);
}

// The order of the checks decides which error is answered: "PUT /c/~query" has a wrong method and
// a wrong path, and gets 405 for the method.
Result<> Dispatcher::CheckMetaRequest(std::string_view name, std::string_view method,
                                      std::string_view path) const {
  if (request_.method != method) {
    return NewErrorf(kMethodNotAllowed, "Invalid method for {} service: {}", name, request_.method);
  }
  // Holds only if the marker stands directly below the root with nothing behind it, so "/c/~query"
  // and "/~exgdata/" both fail.
  if (path != fmt::format("/{}", text::BaseName(path))) {
    return NewErrorf(kNotFound, "Invalid path for {} service: {}", name, path);
  }
  if (Meta() == nullptr) {
    return NewErrorf(kBadRequest, "{} service not implemented", name);
  }
  return {};
}

// A browser sends the login that it holds with every image and link of every page, and need not
// tell which page that is. A PUT it sends only after asking the page's site, through the CORS
// filter.
Result<> Dispatcher::CheckPageMayWrite() const {
  if (!http::FromBrowser(request_) ||
      http::ShowsOwnOrTrustedPage(request_, settings_.page_origins)) {
    return {};
  }
  // Serves the message only. Without an origin it says that no page was named, which tells this
  // case from an origin missing in the settings.
  const std::string origin = http::PageOrigin(request_);
  return NewErrorf(kForbidden,
                   "Writing by GET refused for a browser's request ({}): Write with PUT, or list "
                   "the page's origin in HTTP.CORSOrigins",
                   origin.empty() ? "no page named" : fmt::format("origin {}", origin));
}

// Further values of a repeated parameter are ignored, and a missing parameter looks the same as an
// empty one.
std::string Dispatcher::Parameter(std::string_view name) const {
  std::vector<std::string> values = request_.QueryValues(name);
  return values.empty() ? std::string() : std::move(values.front());
}

}  // namespace ostrel::kelo::server
