/*
 * Adds combined reads and writes and path queries on top of a forwarded service. A query walks
 * from "/" and, for each segment of the pattern, reads an object's links, keeps those that lead to
 * children and matches their names. Walk reads through BasicMetaService itself, so it also sees
 * the service links added to the root, and ChildPath has to drop them by their role.
 */
#include "kelo/meta_service.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "kelo/error.h"
#include "lib/text/glob.h"
#include "lib/text/path.h"
#include "lib/text/strings.h"

namespace ostrel::kelo {
namespace {

// Where a link of the object at `path` leads, if that is one of the object's children.
std::optional<std::string> ChildPath(std::string_view path, const Link& link) {
  if (link.role == kServiceRole) {
    return std::nullopt;
  }
  // At "/device" the target "A" gives "/device/A", whose parent is "/device", so it is a child.
  // The target ".." gives "/", which is not.
  std::string target = link.target.starts_with('/')
                           ? link.target
                           : text::CleanPath(fmt::format("{}/{}", path, link.target));
  if (text::ParentPath(target) != path) {
    return std::nullopt;
  }
  return target;
}

// The paths of the children that one segment of a pattern matches, in the order of the links.
Result<std::vector<std::string>> MatchChildren(std::string_view path,
                                               const std::vector<Link>& links,
                                               std::string_view segment) {
  const auto invalid_segment = [&](const Error& cause) {
    return NewErrorf(kBadRequest,
                     "Invalid content '{}' in URL parameter ~path for query service: {}", segment,
                     cause);
  };
  // Unescaping comes after the pattern was cut at its slashes, so %2F stands for a slash inside an
  // identifier and starts no new segment.
  ASSIGN_OR_RETURN(const std::string glob, text::PathUnescape(segment).map_error(invalid_segment));

  std::vector<std::string> children;
  for (const Link& link : links) {
    auto child = ChildPath(path, link);
    if (!child) {
      continue;
    }
    const std::string_view name = text::BaseName(*child);
    const auto identifier = text::PathUnescape(name);
    if (!identifier) {
      // The name comes from the service's own link, not from the client, hence not kBadRequest.
      return NewErrorf(kInternalError, "Invalid identifier '{}' for object: {}", name,
                       identifier.error());
    }
    ASSIGN_OR_RETURN(const bool matches,
                     text::MatchGlob(glob, *identifier).map_error(invalid_segment));
    if (matches) {
      children.push_back(std::move(*child));
    }
  }
  return children;
}

// Keeps a stack of its own, as the client chooses how deep the pattern goes.
Result<> Walk(Service& service, std::string_view pattern, const QuerySink& found) {
  struct Visit {
    std::string path;
    // A view into the caller's pattern, which must stay alive until Walk returns.
    std::string_view pattern;  // What is left to match below the path.
  };
  std::vector<Visit> pending{{"/", pattern}};
  while (!pending.empty()) {
    Visit visit = std::move(pending.back());
    pending.pop_back();
    ASSIGN_OR_RETURN(Properties properties, service.ReadProperties(visit.path));
    if (visit.pattern.empty()) {
      RETURN_IF_ERROR(found({std::move(visit.path), std::move(properties)}));
      continue;
    }
    const text::CutText cut = text::Cut(visit.pattern, "/");
    ASSIGN_OR_RETURN(auto children, MatchChildren(visit.path, properties.links, cut.before));
    // The stack pops the last entry first. With the children A and B pushed as B, A, everything
    // below A is reported before B is visited.
    std::ranges::reverse(children);
    for (std::string& child : children) {
      pending.push_back({std::move(child), cut.after});
    }
  }
  return {};
}

}  // namespace

Result<Properties> BasicMetaService::ReadProperties(std::string_view path) {
  auto properties = ForwardingService::ReadProperties(path);
  if (properties && path == "/") {
    properties->links.push_back(ServiceLink(kExgDataMarker, "ExgData Service"));
    properties->links.push_back(ServiceLink(kQueryMarker, "Query Service"));
  }
  return properties;
}

ExgDataResults BasicMetaService::ExgData(const ExgDataParams& params) {
  ExgDataResults results;
  for (const WritePVParam& write : params.writes) {
    // A failed write is only recorded here, and the reads below still see the effect of those that
    // succeeded.
    results.writes.push_back(WritePV(write.path, write.pv));
  }
  size_t footprint = 0;
  for (const std::string& path : params.read_paths) {
    ReadPVResult read = ReadPV(path);
    footprint += read ? any::Footprint(read->value) : read.error().Message().size();
    // The sum is checked before the result is kept. With reads of 20, 10 and 5 MiB the sums are
    // 20, 30 and 35, so the third is dropped and, with all after it, becomes an error below.
    if (footprint > kMaxReadsFootprint) {
      break;
    }
    results.reads.push_back(std::move(read));
  }
  // Not an error of the whole, which would hide that the writes have happened.
  results.reads.resize(
      params.read_paths.size(),
      NewErrorf(kBadRequest, "Results of ExgData are too large: Read less at once"));
  return results;
}

Result<> BasicMetaService::Query(const std::vector<std::string>& patterns, const QuerySink& found) {
  for (const std::string& pattern : patterns) {
    // Without the leading slash "/device" and "device" are the same pattern, and both "" and "/"
    // give the root.
    RETURN_IF_ERROR(Walk(*this, text::TrimPrefix(pattern, "/"), found));
  }
  return {};
}

}  // namespace ostrel::kelo
