/*
 * Keeps one collection for system variables and one for programs in line with the lists that
 * ReGaHss returns. The poller calls Explore, which fetches the list through the script client and
 * hands it to Synchronize, and that changes only the items that differ. The code is shared by both
 * kinds, while kSubject supplies the list method, the logger and the wording. The collection is in
 * the root from construction on, but stays empty until the first successful exploration after
 * Start.
 */
#include "vmodel/explorer.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "vmodel/log.h"

namespace ostrel::vmodel {
namespace {

namespace model = kelo::model;
namespace script = ccu::script;

// What tells the explorers apart.
template <typename Def>
struct Subject {
  // Points to the client method that fetches the list, so Explore can call it without knowing the
  // kind.
  Result<std::vector<Def>> (script::Client::*list)() const;
  logging::Logger log;
  const char* identifier;  // Also the role of the items.
  const char* title;

  // How the log speaks of them.
  std::string_view explored;
  std::string_view retrieved;
  std::string_view item;
};

// Has no members to use, so an Explorer for an item type without a specialization below does not
// compile.
template <typename Item>
constexpr auto kSubject = nullptr;

template <>
constexpr Subject<script::SysVarDef> kSubject<SysVar>{.list = &script::Client::SystemVariables,
                                                      .log = kSysVarLog,
                                                      .identifier = "sysvar",
                                                      .title = "System variables",
                                                      .explored = "system variable",
                                                      .retrieved = "system variables",
                                                      .item = "system variable"};

template <>
constexpr Subject<script::ProgramDef> kSubject<Program>{.list = &script::Client::Programs,
                                                        .log = kProgramLog,
                                                        .identifier = "program",
                                                        .title = "Programs",
                                                        .explored = "ReGaHss program",
                                                        .retrieved = "progams",
                                                        .item = "program"};

// The title also goes into the description, as in "Programs of the ReGaHss".
template <typename Item>
model::Handle<model::Domain> NewDomain(model::ChangeableCollection& root) {
  const auto& subject = kSubject<Item>;
  return model::PutItem<model::Domain>(
      root,
      model::BasicObject{.identifier = subject.identifier,
                         .title = subject.title,
                         .description = fmt::format("{} of the ReGaHss", subject.title),
                         .collection_role = "root"},
      subject.identifier);
}

// Compares by ise_id. With the items 1, 2 and 3 and a list of 2 (changed), 3 and 4, it deletes 1,
// replaces 2, leaves 3 alone and creates 4. An empty list deletes all items.
template <typename Item, typename Def>
void Synchronize(model::Domain& domain, const std::vector<Def>& defs,
                 const script::Client& client) {
  const auto report = [](std::string_view action, const model::Object& item) {
    kSubject<Item>.log.Debug("{} {}: {} ({})", action, kSubject<Item>.item, item.GetIdentifier(),
                             item.GetTitle());
  };
  // The keys are views into `defs`, which must stay unchanged meanwhile. If an ID occurs twice,
  // the later definition counts.
  std::map<std::string_view, const Def*> listed;
  for (const Def& def : defs) {
    listed[def.ise_id] = &def;
  }
  for (const model::Handle<>& item : domain.Items()) {
    // Reported before the removal, while the item is certainly still there to give its title.
    if (!listed.contains(item->GetIdentifier())) {
      report("Deleting", *item);
      domain.RemoveItem(item->GetIdentifier());
    }
  }
  for (const auto& [id, def] : listed) {
    const model::Handle<Item> old = domain.Item(id).template As<Item>();
    // An equal definition keeps the existing object, and with it whatever state it holds. A
    // changed one needs a new object, as PutItem replaces the old.
    if (!old || old->Definition() != *def) {
      report(old ? "Updating" : "Creating", *model::PutItem<Item>(domain, *def, client));
    }
  }
}

}  // namespace

// The poller's function uses the client and the domain, so `poller_` is the last member: it is
// built after them and destroyed before them.
template <typename Item>
Explorer<Item>::Explorer(model::ChangeableCollection& root, const script::Client& client,
                         conc::Clock::duration period)
    : client_(client),
      domain_(NewDomain<Item>(root)),
      poller_(period, [this](const conc::Context& /*context*/) { Explore(); }) {}

template <typename Item>
void Explorer<Item>::Start() {
  kSubject<Item>.log.Info("Starting {} explorer", kSubject<Item>.explored);
  poller_.Start();
}

template <typename Item>
void Explorer<Item>::Stop() {
  // The destructor calls Stop as well, so the message depends on the poller's answer and does not
  // appear at each call.
  if (poller_.Stop()) {
    kSubject<Item>.log.Debug("Stopping {} explorer", kSubject<Item>.explored);
  }
}

template <typename Item>
void Explorer<Item>::Explore() {
  const auto& subject = kSubject<Item>;
  subject.log.Debug("Exploring {}s", subject.explored);
  // Only a list that was retrieved reaches Synchronize, since a failure taken for an empty list
  // would delete everything. Failures that follow from cancelling the client are not logged.
  if (const auto defs = (client_.*subject.list)()) {
    Synchronize<Item>(*domain_, *defs, client_);
  } else if (!client_.IsCanceled()) {
    subject.log.Error("Retrieving of {} from CCU failed: {}", subject.retrieved, defs.error());
  }
}

// The member definitions are visible only here, and the header declares these instances as extern.
// Another item type needs a line in both places, besides its kSubject.
template class Explorer<SysVar>;
template class Explorer<Program>;

}  // namespace ostrel::vmodel
