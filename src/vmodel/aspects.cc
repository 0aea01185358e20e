/*
 * Builds the room and function collections, which differ only in their names and in the ReGaDOM
 * method that supplies them. Each listing or lookup fetches the current snapshot and wraps its
 * definitions in new Aspect objects, which ask the collection's Directory for links when these are
 * read. An item therefore keeps the definition it was made from, while a later lookup may give a
 * newer one.
 */
#include "vmodel/aspects.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vmodel/directory.h"

namespace ostrel::vmodel {
namespace {

namespace model = kelo::model;
using ccu::script::AspectDef;
using ccu::script::ReGaDOM;

// A room or a function.
class Aspect final : public model::Object, public model::LinkReader {
 public:
  // The base class reads `def` before the member initializer moves it away.
  Aspect(const model::Collection& collection, std::shared_ptr<const AspectDef> def,
         const Directory& directory)
      : Object(collection, {def->ise_id, def->display_name, def->comment}),
        def_(std::move(def)),
        directory_(directory) {}

  Directory::Links ReadLinks() const override { return directory_.AspectLinks(*def_); }

 private:
  std::shared_ptr<const AspectDef> def_;
  // Belongs to the collection, so an item must not outlive the collection that made it.
  const Directory& directory_;
};

class AspectCol final : public model::Collection {
 public:
  using Snapshot = std::shared_ptr<const ReGaDOM::Aspects>;

  // The identifier is also the role of the items.
  AspectCol(const Collection& root, const std::string& identifier, const std::string& title,
            std::function<Snapshot()> provider, const Directory& directory)
      : Collection(root,
                   {.identifier = identifier,
                    .title = title,
                    .description = title + " of the ReGaHss",
                    .collection_role = "root"},
                   identifier),
        provider_(std::move(provider)),
        directory_(directory) {}

 private:
  std::vector<std::shared_ptr<Object>> ListItems() const override {
    const Snapshot aspects = provider_();
    std::vector<std::shared_ptr<Object>> items;
    for (const auto& [id, def] : *aspects) {
      items.push_back(MakeItem(aspects, def));
    }
    return items;
  }

  std::shared_ptr<Object> FindItem(std::string_view identifier) const override {
    // Held until the item is made, because `found` points into this snapshot.
    const Snapshot aspects = provider_();
    const auto found = aspects->find(identifier);
    return found != aspects->end() ? MakeItem(aspects, found->second) : nullptr;
  }

  // Shares the snapshot, so that a link to a room costs the same however many channels it has.
  std::shared_ptr<Object> MakeItem(const Snapshot& aspects, const AspectDef& def) const {
    // This shared_ptr points at one definition but owns the whole map, so no definition is copied,
    // and the map lives as long as any item made from it.
    return std::make_shared<Aspect>(*this, std::shared_ptr<const AspectDef>(aspects, &def),
                                    directory_);
  }

  std::function<Snapshot()> provider_;
  Directory directory_;
};

}  // namespace

void NewRoomCol(model::ChangeableCollection& root, const ReGaDOM& rega_dom,
                const model::Service& tree) {
  // Here and in NewFunctionCol, the provider keeps a bare pointer to `rega_dom`, which must
  // outlive the collection.
  model::PutItem<AspectCol>(root, "room", "Rooms", std::bind_front(&ReGaDOM::Rooms, &rega_dom),
                            Directory(rega_dom, tree));
}

void NewFunctionCol(model::ChangeableCollection& root, const ReGaDOM& rega_dom,
                    const model::Service& tree) {
  model::PutItem<AspectCol>(root, "function", "Functions",
                            std::bind_front(&ReGaDOM::Functions, &rega_dom),
                            Directory(rega_dom, tree));
}

}  // namespace ostrel::vmodel
