#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelo/model/object.h"
#include "lib/conc/guarded.h"
#include "lib/result.h"

namespace ostrel::kelo::model {

// An object with children. Derive from it directly to make the items afresh at every lookup. Its
// items cannot be looked up or put while it is being constructed or destroyed.
class Collection : public Object {
 public:
  Collection(const Collection& collection, BasicObject basics, std::string item_role)
      : Object(collection, std::move(basics)), item_role_(std::move(item_role)) {}

  // A snapshot, in no particular order.
  std::vector<Handle<>> Items() const;

  // Null if there is no such item.
  Handle<> Item(std::string_view identifier) const { return Hold(FindItem(identifier)); }

  // The role of the links from the collection to its items.
  const std::string& GetItemRole() const { return item_role_; }

 protected:
  // For the root.
  Collection(BasicObject basics, std::string item_role)
      : Object(std::move(basics)), item_role_(std::move(item_role)) {}

  template <typename T>
  Handle<T> Hold(std::shared_ptr<T> item) const {
    return {Lineage(), std::move(item)};
  }

 private:
  friend Result<Handle<>> GetItem(Handle<> object, std::string_view identifier);

  // Both give items whose collection is this one.
  virtual std::vector<std::shared_ptr<Object>> ListItems() const = 0;
  virtual std::shared_ptr<Object> FindItem(std::string_view identifier) const = 0;

  // This collection and those above it.
  Ancestors Lineage() const;

  std::string item_role_;
};

// One step down the tree. Fails with kNotFound if `object` is no collection or lacks the item.
Result<Handle<>> GetItem(Handle<> object, std::string_view identifier);

// A collection that stores its items, which PutItem adds. Thread-safe.
class ChangeableCollection : public Collection {
 public:
  // Returns the item, or null if there was none.
  Handle<> RemoveItem(std::string_view identifier);

 protected:
  using Collection::Collection;

 private:
  template <typename T, std::derived_from<ChangeableCollection> Parent, typename... Args>
  friend Handle<T> PutItem(Parent& collection, Args&&... args);

  std::vector<std::shared_ptr<Object>> ListItems() const final;
  std::shared_ptr<Object> FindItem(std::string_view identifier) const final;
  void Store(std::shared_ptr<Object> item);

  // Each key refers to the identifier in its item.
  conc::SharedGuarded<std::unordered_map<std::string_view, std::shared_ptr<Object>>> items_;
};

// Makes T(collection, args...) and stores it in place of any item with the same identifier.
template <typename T, std::derived_from<ChangeableCollection> Parent, typename... Args>
Handle<T> PutItem(Parent& collection, Args&&... args) {
  auto item = std::make_shared<T>(collection, std::forward<Args>(args)...);
  ChangeableCollection& storage = collection;
  storage.Store(item);
  return storage.Hold(std::move(item));
}

class Root final : public ChangeableCollection {
 public:
  explicit Root(BasicObject basics, std::string item_role = "item")
      : ChangeableCollection(std::move(basics), std::move(item_role)) {}
};

// A changeable collection that is itself an item.
class Domain : public ChangeableCollection {
 public:
  Domain(const Collection& collection, BasicObject basics, std::string item_role = "item")
      : ChangeableCollection(collection, std::move(basics), std::move(item_role)) {}
};

}  // namespace ostrel::kelo::model
