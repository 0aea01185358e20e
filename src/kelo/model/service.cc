/*
 * Resolves a path by walking the object tree from its root and then asks the object found for the
 * capability that the operation needs. A failed lookup keeps its own error, while an object
 * without the capability gives kMethodNotAllowed. Creation and deletion start at the parent path
 * instead, because it is the parent collection that adds and removes items. Properties combine the
 * object's own attributes with links that follow from its place in the tree and from its
 * capabilities.
 */
#include "kelo/model/service.h"

#include "kelo/error.h"
#include "kelo/model/capabilities.h"
#include "lib/text/path.h"
#include "lib/text/strings.h"

namespace ostrel::kelo::model {
namespace {

// The object that was found for `path`, if it has the capability that `operation` needs.
template <typename Capability>
Result<Handle<Capability>> Require(Result<Handle<>> object, std::string_view operation,
                                   std::string_view path) {
  // The error of the lookup goes on unchanged, so that a missing object stays distinct from one
  // that lacks the capability.
  if (!object) {
    return std::move(object.error());
  }
  if (auto capable = std::move(*object).As<Capability>()) {
    return capable;
  }
  return NewErrorf(kMethodNotAllowed, "{} not supported: {}", operation, path);
}

template <typename... Capabilities>
bool HasAny(const Object& object) {
  // One capability is enough: HasAny<PVReader, PVWriter> holds for an object that can only be
  // written too, which then gets its service link.
  return ((dynamic_cast<const Capabilities*>(&object) != nullptr) || ...);
}

AttrValues AttributesOf(const Object& object) {
  AttrValues attributes = object.ReadAttributes();
  // These entries are set after those of ReadAttributes and replace them under the same name. An
  // empty text leaves the map as it is, so it neither adds an empty attribute nor hides an
  // existing one.
  const auto set_unless_empty = [&](const char* name, std::string text) {
    if (!text.empty()) {
      attributes[name] = std::move(text);
    }
  };
  set_unless_empty("identifier", object.GetIdentifier());
  set_unless_empty("title", object.GetTitle());
  set_unless_empty("description", object.GetDescription());
  return attributes;
}

std::vector<Link> LinksOf(const Object& object) {
  std::vector<Link> links;
  if (const auto* collection = dynamic_cast<const Collection*>(&object)) {
    // Links to items and to the parent are relative to the object, in contrast to those of a
    // LinkReader below, which carry absolute paths.
    for (const Handle<>& item : collection->Items()) {
      links.push_back(
          {collection->GetItemRole(), text::PathEscape(item->GetIdentifier()), item->GetTitle()});
    }
  }
  if (const Collection* parent = object.GetCollection()) {
    links.push_back({object.GetCollectionRole(), "..", parent->GetTitle()});
  }
  if (const auto* reader = dynamic_cast<const LinkReader*>(&object)) {
    for (const BasicLink& link : reader->ReadLinks()) {
      links.push_back({link.role, AbsPath(*link.target), link.target->GetTitle()});
    }
  }
  if (HasAny<PVReader, PVWriter>(object)) {
    links.push_back(ServiceLink(kPVMarker, "PV Service"));
  }
  if (HasAny<HistoryReader, HistoryWriter>(object)) {
    links.push_back(ServiceLink(kHistoryMarker, "History Service"));
  }
  return links;
}

}  // namespace

Result<PV> Service::ReadPV(std::string_view path) {
  ASSIGN_OR_RETURN(const auto reader, Require<PVReader>(EvalPath(path), "Reading PV", path));
  return reader->ReadPV();
}

Result<> Service::WritePV(std::string_view path, const PV& pv) {
  ASSIGN_OR_RETURN(const auto writer, Require<PVWriter>(EvalPath(path), "Writing PV", path));
  return writer->WritePV(pv);
}

Result<std::vector<PV>> Service::ReadHistory(std::string_view path, Time begin, Time end,
                                             std::int64_t limit) {
  ASSIGN_OR_RETURN(const auto reader,
                   Require<HistoryReader>(EvalPath(path), "Reading History", path));
  return reader->ReadHistory(begin, end, limit);
}

Result<> Service::WriteHistory(std::string_view path, const std::vector<PV>& history) {
  ASSIGN_OR_RETURN(const auto writer,
                   Require<HistoryWriter>(EvalPath(path), "Writing History", path));
  return writer->WriteHistory(history);
}

Result<Properties> Service::ReadProperties(std::string_view path) {
  ASSIGN_OR_RETURN(const Handle<> object, EvalPath(path));
  return Properties{.attributes = AttributesOf(*object), .links = LinksOf(*object)};
}

Result<bool> Service::WriteProperties(std::string_view path, const AttrValues& attributes) {
  ASSIGN_OR_RETURN(const Handle<> parent, EvalPath(text::ParentPath(path)));
  const std::string_view name = text::BaseName(path);
  // "/" has no name to look up, so the object found for its parent path is itself the target. For
  // other paths, a failing GetItem is not reported but leads on to the creation below.
  if (auto object = path == "/" ? parent : GetItem(parent, name)) {
    ASSIGN_OR_RETURN(const auto writer,
                     Require<AttributeWriter>(std::move(object), "Writing of attributes", path));
    RETURN_IF_ERROR(writer->WriteAttributes(attributes));
    // False tells the caller that an existing object was changed, true that a new one was created.
    // The dispatcher turns this into status 200 or 201.
    return false;
  }
  ASSIGN_OR_RETURN(const auto modifier, Require<CollectionModifier>(parent, "Create", path));
  RETURN_IF_ERROR(modifier->CreateItem(name, attributes));
  return true;
}

Result<> Service::Delete(std::string_view path) {
  // The root is in no collection that could remove it, so this comes before the parent is looked
  // up.
  if (path == "/") {
    return NewErrorf(kMethodNotAllowed, "Root can not be deleted");
  }
  ASSIGN_OR_RETURN(const auto modifier,
                   Require<CollectionModifier>(EvalPath(text::ParentPath(path)), "Delete", path));
  return modifier->DeleteItem(text::BaseName(path));
}

Result<std::string> Service::CanonicalPath(std::string_view path) {
  ASSIGN_OR_RETURN(const Handle<> object, EvalPath(path));
  // Built from the object and not from the given text, so different spellings that lead to the
  // same object give the same path.
  return AbsPath(*object);
}

Result<Handle<>> Service::EvalPath(std::string_view path) const {
  if (!path.starts_with('/')) {
    return NewErrorf(kBadRequest, "Path starts not with a slash: {}", path);
  }
  Handle<> object({}, root_);
  // "/c/open/" is cut into "c" and "open"; then nothing is left and the loop ends, which is how
  // the trailing slash gets ignored. "/" alone takes no step and gives the root, while "/c//x"
  // looks up an item with an empty identifier between "c" and "x".
  for (text::CutText segment{.after = path.substr(1)}; !segment.after.empty();) {
    segment = text::Cut(segment.after, "/");
    // Unescaping must follow the cut: in "/a%2Fb" the escaped slash belongs to the identifier
    // "a/b" and does not separate two segments.
    const auto identifier = text::PathUnescape(segment.before);
    if (!identifier) {
      return NewError(kBadRequest, identifier.error());
    }
    ASSIGN_OR_RETURN(object, GetItem(std::move(object), *identifier));
  }
  return object;
}

}  // namespace ostrel::kelo::model
