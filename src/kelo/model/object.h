#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelo/service.h"
#include "lib/result.h"

// The object tree. Who owns what:
//  - A collection owns the items that it stores, and none of those that it makes at each lookup.
//  - An item never owns its collection. It may keep a plain reference to it, and use that anywhere
//    but in its destructor.
//  - Everybody else gets a Handle, which owns an object and all collections above it. That is what
//    keeps those references valid when a branch is removed while a request is in it.
namespace ostrel::kelo::model {

class Collection;
class Service;

// What is fixed when an object is made.
struct BasicObject {
  std::string identifier;  // Unique within its collection.
  std::string title;
  std::string description;
  AttrValues additional_attr;
  std::string collection_role = "collection";  // Of the link from the object to its collection.
};

// An object of the tree, always owned by a std::shared_ptr. A derived class overrides what changes
// over time and adds the interfaces of capabilities.h. Any thread may call it.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object(const Collection& collection, BasicObject basics)
      : collection_(&collection), basics_(std::move(basics)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const std::string& GetIdentifier() const { return basics_.identifier; }
  virtual std::string GetTitle() const { return basics_.title; }
  virtual std::string GetDescription() const { return basics_.description; }
  virtual AttrValues ReadAttributes() const { return basics_.additional_attr; }

  // Null for the root.
  const Collection* GetCollection() const { return collection_; }
  const std::string& GetCollectionRole() const { return basics_.collection_role; }

 protected:
  // For the root.
  explicit Object(BasicObject basics) : basics_(std::move(basics)) {}

 private:
  const Collection* collection_ = nullptr;
  BasicObject basics_;
};

// The absolute, escaped path, also of an object that has been removed.
std::string AbsPath(const Object& object);

// The collections above an object, in no particular order.
using Ancestors = std::vector<std::shared_ptr<const Object>>;

// A pointer, possibly null, that keeps an object and all its ancestors alive. An object of the tree
// must not store one, as it would then own itself.
template <typename T = Object>
class Handle {
 public:
  Handle() = default;

  explicit operator bool() const { return object_ != nullptr; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_.get(); }

  // Null if the object is no U.
  template <typename U>
  Handle<U> As() && {
    return {std::move(ancestors_), std::dynamic_pointer_cast<U>(std::move(object_))};
  }

 private:
  template <typename>
  friend class Handle;
  friend class Collection;
  friend class Service;
  friend Result<Handle<>> GetItem(Handle<> object, std::string_view identifier);

  Handle(Ancestors ancestors, std::shared_ptr<T> object)
      : ancestors_(std::move(ancestors)), object_(std::move(object)) {}

  Ancestors ancestors_;
  std::shared_ptr<T> object_;
};

}  // namespace ostrel::kelo::model
