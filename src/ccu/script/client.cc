#include "ccu/script/client.h"

#include "ccu/script/log.h"
#include "ccu/script/reply.h"
#include "lib/http/client.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::script {
namespace {

Result<Lines> ReadLines(const http::ClientResponse& response, size_t limit) {
  if (!response.body) {
    return response.body.error();
  }
  if (response.truncated) {
    return Errorf("response is longer than {} bytes", limit);
  }
  return SplitReply(*response.body);
}

}  // namespace

Result<Lines> Client::Execute(std::string_view script) const {
  kLog.Trace("Executing HM script: {}", script);
  ASSIGN_OR_RETURN(const std::string body, text::ToLatin1(script));

  const std::string address = settings_.addr + ":8181/tclrega.exe";
  const std::string url = "http://" + address;
  const auto response = http::Post(
      context_, {.address = address, .body = body, .response_limit = settings_.resp_limit});
  if (!response) {
    return Errorf("HTTP request failed on {}: {}", url, response.error());
  }
  if (!response->Successful()) {
    return Errorf("HTTP request failed on {} with code: {}", url, response->status_text);
  }

  Result<Lines> lines = ReadLines(*response, settings_.resp_limit);
  if (!lines) {
    return Errorf("Parsing of response failed from {}: {}", url, lines.error());
  }
  if (logging::Logger::TraceEnabled()) {
    kLog.Trace("HM script response: {}", fmt::to_string(fmt::join(*lines, "\\n")));
  }
  return lines;
}

Result<Lines> Client::ExecuteTempl(const tmpl::Template& script, const any::Value& data) const {
  const Result<std::string> text = script.Execute(data);
  if (!text) {
    return Errorf("Rendering of HM template with data {} failed: {}", data, text.error());
  }
  return Execute(*text);
}

}  // namespace ostrel::ccu::script
