#pragma once

#include <string_view>

#include "lib/http/message.h"
#include "lib/result.h"

namespace ostrel::websocket {

// Answers the opening handshake of a web socket from any origin, and selects `subprotocol` if the
// client offers it. A request that is no such handshake is answered with an error status.
Result<http::Upgraded> Upgrade(http::ResponseWriter& writer, const http::Request& request,
                               std::string_view subprotocol);

}  // namespace ostrel::websocket
