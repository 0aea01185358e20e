#include "main/http_auth.h"

#include <algorithm>
#include <utility>

#include "logging/logging.h"

namespace ostrel::main {
namespace {

constexpr logging::Logger kAuthLog("http-auth");

}  // namespace

HTTPAuthHandler::HTTPAuthHandler(Handler handler, const rtcfg::Store& store, std::string realm)
    : handler_(std::move(handler)), store_(store), realm_(std::move(realm)) {}

void HTTPAuthHandler::ServeHTTP(http::ResponseWriter& writer, http::Request& request) const {
  if (IsOpen()) {
    handler_(writer, request, {});
    return;
  }
  const auto login = request.BasicAuth();
  if (!login) {
    kAuthLog.Trace("Not authenticated: {}", request.remote_addr);
    Challenge(writer);
    return;
  }
  const auto user = store_.Authenticate(rtcfg::kEndpointKelo, login->user, login->password);
  if (!user) {
    kAuthLog.Warning("Authentication request failed: address {}, user {}", request.remote_addr,
                     login->user);
    Challenge(writer);
    return;
  }
  handler_(writer, request, [&](std::string_view path) {
    return user->Authorized(rtcfg::kEndpointKelo, rtcfg::kNoKind, path);
  });
}

bool HTTPAuthHandler::IsOpen() const {
  return std::ranges::none_of(store_.RLock()->users,
                              [](const auto& entry) { return entry.second.active; });
}

void HTTPAuthHandler::Challenge(http::ResponseWriter& writer) const {
  writer.headers.Set("WWW-Authenticate",
                     fmt::format(R"(Basic realm="{}", charset="UTF-8")", realm_));
  writer.SendText(401, "Unauthorized");
}

}  // namespace ostrel::main
