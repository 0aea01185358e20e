#pragma once

#include <cstddef>

#include "ccu/itf/xmlrpc/dispatcher.h"
#include "ccu/itf/xmlrpc/document.h"
#include "lib/http/message.h"

namespace ostrel::ccu::itf::xmlrpc {

// Serves the methods of a dispatcher, which must outlive all requests, over HTTP. A method that
// fails gives a fault with status 200; a request that is no call gives status 400, and one that a
// browser sends gives 403 before its body is read.
http::Handler NewHandler(const BasicDispatcher& dispatcher,
                         size_t request_size_limit = kDefaultSizeLimit);

}  // namespace ostrel::ccu::itf::xmlrpc
