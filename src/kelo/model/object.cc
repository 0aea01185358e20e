/*
 * Builds a path from the object up to the root, putting each escaped identifier in front. The root
 * gives "/".
 */
#include "kelo/model/object.h"

#include "kelo/model/collection.h"
#include "lib/text/path.h"

namespace ostrel::kelo::model {

std::string AbsPath(const Object& object) {
  std::string path;
  for (const Object* item = &object; item->GetCollection() != nullptr;
       item = item->GetCollection()) {
    path.insert(0, "/" + text::PathEscape(item->GetIdentifier()));
  }
  return path.empty() ? "/" : path;
}

}  // namespace ostrel::kelo::model
