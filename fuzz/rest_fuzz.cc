// The input is "METHOD target", a line break and a body: one request to a small tree with a
// variable that the client may not use. The target also serves as a path and as a pattern.

#include <memory>
#include <string>

#include "fuzz/support.h"
#include "kelo/meta_service.h"
#include "kelo/model/service.h"
#include "kelo/model/variable.h"
#include "kelo/server/handler.h"
#include "lib/json/decode.h"
#include "lib/text/glob.h"
#include "lib/text/path.h"
#include "lib/text/strings.h"

namespace ostrel::fuzz {
namespace {

using namespace kelo;

// With `allowed` false, the check fails as soon as the variable is read or written. A request for
// it must therefore be turned away before either function is called.
void PutVariable(model::ChangeableCollection& parent, const std::string& name, bool allowed) {
  model::NewVariable(
      parent, {.identifier = name},
      [=] {
        Check(allowed);
        return PV{.value = 1.5};
      },
      [=](const PV& /*pv*/) {
        Check(allowed);
        return Result<>();
      });
}

// The names contain characters that need escaping in a URL or have a meaning in patterns. "secret"
// becomes /a/secret, the one path that Fuzz denies to the client.
std::shared_ptr<model::Root> NewTree() {
  auto root = std::make_shared<model::Root>(model::BasicObject{.identifier = "root"});
  const auto domain = model::PutItem<model::Domain>(*root, model::BasicObject{.identifier = "a"});
  for (const char* name : {"b", "c d", "e/f", "%", "*", "ä"}) {
    PutVariable(*domain, name, true);
  }
  PutVariable(*domain, "secret", false);
  return root;
}

// Stands in for the connection: a status such as 500 fails the check, and a body declared as JSON
// must decode.
class CheckedResponse final : public http::ResponseWriter {
 public:
  Result<> Send(int status, std::string_view body) override {
    // Nothing here is the server's fault.
    Check(status == 200 || (status >= 400 && status <= 405));
    if (!body.empty() && headers.Get("Content-Type") == "application/json") {
      Must(json::Decode(body));
    }
    return {};
  }

  Result<http::Upgraded> SwitchProtocols() override { return Error("not offered"); }
};

void CheckPath(std::string_view path) {
  const std::string segment = text::PathEscape(path);
  Check(!text::Contains(segment, "/") && Must(text::PathUnescape(segment)) == path);
  Check(Must(text::QueryUnescape(text::QueryEscape(path))) == path);

  const std::string clean = text::CleanPath(path);
  Check(text::CleanPath(clean) == clean);
  // The added slash lets one search also find ".." at the very end: "/a/.." becomes "/a/../".
  // Relative paths are exempt.
  Check(!path.starts_with('/') || !text::Contains(clean + "/", "/../"));
}

void CheckPattern(std::string_view pattern, std::string_view name) {
  const auto matches = text::MatchGlob(pattern, name);
  // Whether a pattern is valid must not depend on the name, so matching it against an empty name
  // has to agree.
  Check(matches.has_value() == text::MatchGlob(pattern, "").has_value());
  if (pattern.find_first_of("*?[\\") == std::string_view::npos) {
    // Without special characters a pattern matches only itself. Otherwise a match must outlast
    // stars around the pattern and text around the name: as "a*" matches "ab", "*a**" must match
    // "xabx".
    Check(Must(matches) == (pattern == name));
  } else if (matches && *matches) {
    Check(Must(text::MatchGlob(fmt::format("*{}*", pattern), fmt::format("x{}x", name))));
  }
}

}  // namespace

void Fuzz(std::string_view input) {
  const text::CutText message = text::Cut(input, "\n");
  const text::CutText line = text::Cut(message.before, " ");
  CheckPath(line.after);
  CheckPattern(line.after, message.after);
  if (!line.after.starts_with('/')) {
    return;
  }

  // Built for the first target that starts with a slash and then kept for later inputs. Its
  // variables discard what is written to them, so they carry no value over.
  static model::Service tree(NewTree());
  BasicMetaService service(tree);
  http::Request request{.method = std::string(line.before),
                        .target = std::string(line.after),
                        .read_body = [&](size_t /*limit*/) { return std::string(message.after); }};
  CheckedResponse response;
  server::Handler(service).ServeHTTP(response, request,
                                     [](std::string_view path) { return path != "/a/secret"; });
}

}  // namespace ostrel::fuzz
