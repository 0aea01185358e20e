/*
 * Wraps a handler so that its answers carry the CORS fields a policy grants. Preflight requests
 * end here with an empty body; other requests pass on to the wrapped handler. Both ways share
 * GrantOrigin, which writes the origin fields straight into the headers of the answer.
 */
#include "lib/http/cors.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::http {
namespace {

bool Lists(const std::vector<std::string>& list, std::string_view wanted) {
  return std::ranges::find(list, wanted) != list.end();
}

bool AllowsHeaders(const CorsPolicy& policy, std::string_view requested) {
  return std::ranges::all_of(text::Split(requested, ","), [&](std::string_view name) {
    name = text::TrimSpace(name);
    // Empty names pass, so no requested headers at all, or a stray comma as in "X-A,,X-B", is no
    // reason to refuse.
    return name.empty() || std::ranges::any_of(policy.headers, [&](const std::string& allowed) {
             return text::EqualFoldASCII(allowed, name);
           });
  });
}

// Returns whether the origin is allowed. A listed one is named in the answer also beside "*", as a
// browser lets a page use its login only where the answer names that page.
bool GrantOrigin(const CorsPolicy& policy, std::string_view origin, Headers& headers) {
  const bool everybody = policy.origins.empty() || Lists(policy.origins, "*");
  if (std::ranges::any_of(policy.origins, [](const std::string& entry) { return entry != "*"; })) {
    // Added before any refusal, because a cache must keep the answers apart also when this origin
    // gets no grant.
    headers.Add("Vary", "Origin");
  }
  const bool listed = Lists(policy.origins, origin);
  if (origin.empty() || !(everybody || listed)) {
    return false;
  }
  headers.Set("Access-Control-Allow-Origin", listed ? origin : "*");
  if (policy.allow_credentials) {
    headers.Set("Access-Control-Allow-Credentials", "true");
  }
  return true;
}

// Returns the status of the answer.
int Preflight(const CorsPolicy& policy, const Request& request, Headers& headers) {
  const std::string_view method = request.headers.Get("Access-Control-Request-Method");
  const std::string_view names = request.headers.Get("Access-Control-Request-Headers");
  if (!Lists(policy.methods, method)) {
    return 405;
  }
  // GrantOrigin comes last because it writes headers: a preflight refused for its header names
  // gets no grant.
  if (!AllowsHeaders(policy, names) ||
      !GrantOrigin(policy, request.headers.Get("Origin"), headers)) {
    return 403;
  }
  headers.Set("Access-Control-Allow-Methods", method);
  if (!names.empty()) {
    headers.Set("Access-Control-Allow-Headers", names);
  }
  return 200;
}

}  // namespace

Handler WithCors(CorsPolicy policy, Handler next) {
  // Must happen before the policy is moved into the handler below.
  policy.headers.insert(policy.headers.end(),
                        {"Accept", "Accept-Language", "Content-Language", "Origin"});
  return [policy = std::move(policy), next = std::move(next)](ResponseWriter& writer,
                                                              Request& request) {
    // An OPTIONS request without this field is no preflight and reaches the wrapped handler.
    if (request.method == "OPTIONS" &&
        !request.headers.Get("Access-Control-Request-Method").empty()) {
      std::ignore = writer.Send(Preflight(policy, request, writer.headers), "");
      return;
    }
    // The result does not matter here: a request from another origin is still served, only without
    // the fields that let its page read the answer.
    GrantOrigin(policy, request.headers.Get("Origin"), writer.headers);
    next(writer, request);
  };
}

}  // namespace ostrel::http
