/*
 * Implements the lookup of items and the storage behind ChangeableCollection. What leaves a
 * collection is a handle that holds the item and every collection above it, gathered by Lineage or
 * extended step by step in GetItem. The lock guards only the map: no item is destroyed while it is
 * held.
 */
#include "kelo/model/collection.h"

#include "kelo/error.h"

namespace ostrel::kelo::model {

std::vector<Handle<>> Collection::Items() const {
  const Ancestors lineage = Lineage();
  std::vector<Handle<>> items;
  for (std::shared_ptr<Object>& item : ListItems()) {
    items.push_back({lineage, std::move(item)});
  }
  return items;
}

Ancestors Collection::Lineage() const {
  Ancestors lineage;
  for (const Object* object = this; object != nullptr; object = object->GetCollection()) {
    // Needs every collection on the way up to be owned by a shared pointer, which is not yet so in
    // a constructor and no longer in a destructor.
    lineage.push_back(object->shared_from_this());
  }
  return lineage;
}

Result<Handle<>> GetItem(Handle<> object, std::string_view identifier) {
  const auto* collection = dynamic_cast<const Collection*>(&*object);
  if (collection == nullptr) {
    return NewErrorf(kNotFound, "Not a collection: {}", AbsPath(*object));
  }
  std::shared_ptr<Object> item = collection->FindItem(identifier);
  if (!item) {
    return NewErrorf(kNotFound, "Item not found at {}: {}", AbsPath(*object), identifier);
  }
  // Extending the handle spares collecting the ancestors anew at every level.
  object.ancestors_.push_back(std::exchange(object.object_, std::move(item)));
  return object;
}

Handle<> ChangeableCollection::RemoveItem(std::string_view identifier) {
  // The lock ends with this statement, so the handle is built, and later the item freed, without
  // it.
  auto removed = items_.Lock()->extract(identifier);
  return removed ? Hold(std::move(removed.mapped())) : Handle<>();
}

std::vector<std::shared_ptr<Object>> ChangeableCollection::ListItems() const {
  const auto items = items_.RLock();
  std::vector<std::shared_ptr<Object>> snapshot;
  snapshot.reserve(items->size());
  for (const auto& [identifier, item] : *items) {
    snapshot.push_back(item);
  }
  return snapshot;
}

std::shared_ptr<Object> ChangeableCollection::FindItem(std::string_view identifier) const {
  const auto items = items_.RLock();
  const auto found = items->find(identifier);
  return found != items->end() ? found->second : nullptr;
}

void ChangeableCollection::Store(std::shared_ptr<Object> item) {
  const std::string_view identifier = item->GetIdentifier();
  auto items = items_.Lock();
  // Assigning to the existing entry would keep its old key, which refers to the identifier inside
  // the replaced item and would dangle once that is gone.
  const auto replaced = items->extract(identifier);
  items->emplace(identifier, std::move(item));
  items.unlock();  // Before the replaced item is destroyed with everything below it.
}

}  // namespace ostrel::kelo::model
