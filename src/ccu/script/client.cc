#include "ccu/script/client.h"

#include "ccu/script/log.h"
#include "ccu/script/reply.h"
#include "lib/http/client.h"
#include "lib/net/url_host.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::script {
namespace {

std::string Address(const Client::Settings& settings) {
  return settings.addr + ":8181/tclrega.exe";
}

Result<Reply> ReadReply(const http::ClientResponse& response, size_t limit) {
  if (!response.body) {
    return response.body.error();
  }
  if (response.truncated) {
    return Errorf("response is longer than {} bytes", limit);
  }
  return SplitReply(*response.body);
}

Result<std::string> Render(const tmpl::Template& script, const any::Value& data) {
  Result<std::string> text = script.Execute(data);
  if (!text) {
    return Errorf("Rendering of HM template with data {} failed: {}", data, text.error());
  }
  return text;
}

}  // namespace

Result<Lines> Client::Execute(std::string_view script) const {
  ASSIGN_OR_RETURN(Reply reply, Post(script));
  if (!reply.overlong.empty()) {
    return Errorf("Parsing of response failed from http://{}: line is longer than {} bytes",
                  Address(settings_), kMaxLineSize);
  }
  return std::move(reply.lines);
}

Result<Lines> Client::ExecuteTempl(const tmpl::Template& script, const any::Value& data) const {
  ASSIGN_OR_RETURN(const std::string text, Render(script, data));
  return Execute(text);
}

Result<Reply> Client::Post(std::string_view script) const {
  kLog.Trace("Executing HM script: {}", script);
  ASSIGN_OR_RETURN(const std::string body, text::ToLatin1(script));

  const std::string address = Address(settings_);
  const std::string url = "http://" + address;
  // With a path or a port in it, the script would go elsewhere.
  if (const auto callable = net::CheckURLHost(settings_.addr); !callable) {
    return Errorf("HTTP request failed on {}: host {} cannot be called: {}", url,
                  text::Quote(settings_.addr), callable.error());
  }
  const auto response = http::Post(
      context_, {.address = address, .body = body, .response_limit = settings_.resp_limit});
  if (!response) {
    return Errorf("HTTP request failed on {}: {}", url, response.error());
  }
  if (!response->Successful()) {
    return Errorf("HTTP request failed on {} with code: {}", url, response->status_text);
  }

  Result<Reply> reply = ReadReply(*response, settings_.resp_limit);
  if (!reply) {
    return Errorf("Parsing of response failed from {}: {}", url, reply.error());
  }
  if (logging::Logger::TraceEnabled()) {
    kLog.Trace("HM script response: {}", fmt::to_string(fmt::join(reply->lines, "\\n")));
  }
  return reply;
}

Result<Reply> Client::PostTempl(const tmpl::Template& script, const any::Value& data) const {
  ASSIGN_OR_RETURN(const std::string text, Render(script, data));
  return Post(text);
}

}  // namespace ostrel::ccu::script
