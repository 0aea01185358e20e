#pragma once

#include <string>

#include "lib/http/message.h"

// What a browser tells of the page for which it sends a request. Other clients tell nothing.
namespace ostrel::http {

// Whether a browser sends the request: it adds Origin or Sec-Fetch-Site, which no other client
// does.
bool FromBrowser(const Request& request);

// Whether a browser sends it for a page of another site: Sec-Fetch-Site says so, or, from a browser
// without that header, Origin or Referer names another host than Host.
bool FromOtherSite(const Request& request);

// The origin of that page ("https://host:port"): Origin, or else that of the Referer; empty if
// neither is given.
std::string PageOrigin(const Request& request);

}  // namespace ostrel::http
