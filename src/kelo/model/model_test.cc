/*
 * Tests the object tree through model::Service: error texts, links, attributes and the lifetime of
 * removed branches. Endless supplies items that no collection stores and that reach their parents
 * by plain references, so only handles keep such a branch valid. Announce puts a new /device in
 * place of the old one, which lets the tests replace a branch while it is in use.
 */
#include <thread>

#include "kelo/error.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/service.h"
#include "kelo/model/vendor.h"
#include "lib/testing/result.h"

namespace ostrel::kelo::model {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using testing::Holds;

// Makes an item for every identifier at every lookup, to any depth. Its title is its parent's and
// its own identifier.
class Endless : public Collection, public LinkReader {
 public:
  Endless(const Collection& parent, std::string_view identifier)
      : Collection(parent, {.identifier = std::string(identifier), .collection_role = "up"},
                   "down"),
        parent_(parent) {}

  // Climbs to the first ancestor that is not Endless, so /device/1/a gives "D-1-a". Each step uses
  // parent_, and the call is valid only while all ancestors live.
  std::string GetTitle() const override { return parent_.GetTitle() + "-" + GetIdentifier(); }
  std::vector<BasicLink> ReadLinks() const override { return {{Item("x"), "also"}}; }

 private:
  // The one listed identifier has a space and a slash, so links to it show the escaping.
  std::vector<std::shared_ptr<Object>> ListItems() const override { return {FindItem("a b/c")}; }

  std::shared_ptr<Object> FindItem(std::string_view identifier) const override {
    // Not stored anywhere: two lookups of one identifier give two objects, each owned by its
    // caller alone.
    return std::make_shared<Endless>(*this, identifier);
  }

  const Collection& parent_;
};

template <typename T>
std::string Outcome(const Result<T>& result) {
  // A failure reads like "404 Item not found at /: no", which checks status and message in one
  // comparison.
  return result ? "ok" : fmt::format("{} {}", StatusCode(result.error()), result.error());
}

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() { NewHandlerStats(*NewVendor(*root, {.server_name = "Ostrel"}), stats); }

  // "/device" with the title "D" and an endless channel "1".
  void Announce() { PutItem<Endless>(*PutItem<Domain>(*root, BasicObject{"device", "D"}), "1"); }

  // Declared before the root and therefore destroyed after it.
  HandlerStats stats;
  std::shared_ptr<Root> root = std::make_shared<Root>(BasicObject{"root", "Root"}, "domain");
  Service service{root};
};

TEST_F(ModelTest, SaysWhyItCannotServeAPath) {
  // Paths are unescaped segment by segment, so "%7Evendor" finds "~vendor", while ".." is looked
  // up as a plain identifier. Writing to "/new" gets as far as the root, which cannot create
  // items, whereas "/no/new" already fails at its missing parent.
  const std::pair<std::string, const char*> cases[] = {
      {Outcome(service.ReadPV("/%7Evendor/statistics/requests/")), "ok"},
      {Outcome(service.ReadPV("")), "400 Path starts not with a slash: "},
      {Outcome(service.ReadPV("/%zz")), "400 invalid URL escape \"%zz\""},
      {Outcome(service.ReadPV("//")), "404 Item not found at /: "},
      {Outcome(service.ReadPV("/~vendor/..")), "404 Item not found at /~vendor: .."},
      {Outcome(service.ReadPV("/~vendor/statistics/requests/x")),
       "404 Not a collection: /~vendor/statistics/requests"},
      {Outcome(service.ReadPV("/~vendor")), "405 Reading PV not supported: /~vendor"},
      {Outcome(service.WritePV("/~vendor/statistics/requests", {})),
       "405 Writing PV not supported: /~vendor/statistics/requests"},
      {Outcome(service.ReadHistory("/", {}, {}, 1)), "405 Reading History not supported: /"},
      {Outcome(service.WriteHistory("/", {})), "405 Writing History not supported: /"},
      {Outcome(service.WriteProperties("/", {})), "405 Writing of attributes not supported: /"},
      {Outcome(service.WriteProperties("/~vendor", {})),
       "405 Writing of attributes not supported: /~vendor"},
      {Outcome(service.WriteProperties("/new", {})), "405 Create not supported: /new"},
      {Outcome(service.WriteProperties("/no/new", {})), "404 Item not found at /: no"},
      {Outcome(service.Delete("/")), "405 Root can not be deleted"},
      {Outcome(service.Delete("/~vendor")), "405 Delete not supported: /~vendor"}};
  for (const auto& [outcome, expected] : cases) {
    EXPECT_EQ(outcome, expected);
  }
}

TEST_F(ModelTest, ListsLinksInTheirOrder) {
  const auto links = [](auto... expected) {
    return Holds(Field(&Properties::links, ElementsAre(expected...)));
  };
  EXPECT_THAT(service.ReadProperties("/"), links(Link{"domain", "~vendor", "Vendor Information"}));
  EXPECT_THAT(service.ReadProperties("/~vendor/statistics/requests"),
              links(Link{"collection", "..", "HTTP(S) Handler Statistics"},
                    Link{"~service", "~pv", "PV Service"}));
  Announce();
  // Items come first, then the collection, then the object's own links. The "%2f" of the request
  // returns as "%2F" because targets are escaped anew from the identifiers.
  EXPECT_THAT(service.ReadProperties("/device/1/a%20b%2fc"),
              links(Link{"down", "a%20b%2Fc", "D-1-a b/c-a b/c"}, Link{"up", "..", "D-1"},
                    Link{"also", "/device/1/a%20b%2Fc/x", "D-1-a b/c-x"}));
}

TEST_F(ModelTest, PutsTextsThatAreNotEmptyOverTheAttributes) {
  PutItem<Domain>(*root, BasicObject{.identifier = "d",
                                     .description = "own",
                                     .additional_attr = {{"title", 1}, {"description", 2}}});
  // The object has no title of its own, so the additional 1 stays, while "own" replaces the 2.
  EXPECT_EQ(service.ReadProperties("/d")->attributes,
            (AttrValues{{"identifier", "d"}, {"title", 1}, {"description", "own"}}));
}

TEST_F(ModelTest, KeepsARemovedBranchForThoseWhoHoldItAndThenFreesIt) {
  Announce();
  // A weak pointer watches the device without keeping it alive.
  const std::weak_ptr<Object> first = root->Item("device")->weak_from_this();
  Handle<> resolved = *service.EvalPath("/device/1/a/b");
  // The temporary handles are gone after this line, but the listed item's handle has its own copy
  // of the ancestors.
  Handle<> listed = (*service.EvalPath("/device/1/c")).As<Collection>()->Items().front();

  // Replaces the device in the root. From here on the first one lives only through the two
  // handles.
  Announce();
  EXPECT_NE(&*root->Item("device"), first.lock().get());
  EXPECT_EQ(resolved->GetTitle(), "D-1-a-b");
  EXPECT_EQ(AbsPath(*resolved), "/device/1/a/b");
  // The listed handle still owns the first device, so the next title can be built.
  resolved = {};
  EXPECT_EQ(listed->GetTitle(), "D-1-c-a b/c");
  listed = {};
  EXPECT_TRUE(first.expired());

  // The returned handle is the last owner and dies with the statement, which frees the branch at
  // once.
  const std::weak_ptr<Object> second = root->RemoveItem("device")->weak_from_this();
  EXPECT_TRUE(second.expired());
  EXPECT_FALSE(root->RemoveItem("device"));
}

TEST_F(ModelTest, ResolvesAPathOfAnyLength) {
  Announce();
  // The extra slashes give empty identifiers, each one level deeper. Collecting the ancestors anew
  // at each of 100,000 levels would take some five billion steps, which GetItem avoids by
  // extending one handle.
  EXPECT_EQ(Outcome(service.EvalPath("/device/1" + std::string(100'000, '/'))), "ok");
}

TEST_F(ModelTest, CanBeReadWhileBranchesComeAndGo) {
  // Its destructor requests the stop and joins, also when an assertion leaves the test early.
  const std::jthread announcer([this](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      root->RemoveItem("device");
      // The first call fills the gap left by the removal, the second replaces a device that is
      // present, so readers meet both cases.
      Announce();
      Announce();
    }
  });
  for (int found = 0; found < 500;) {
    // A miss is expected while the device or its channel is absent and is not counted. Each
    // successful read must show the full title, built through the parents of a branch that may
    // just have been removed.
    if (const auto properties = service.ReadProperties("/device/1/a")) {
      ASSERT_EQ(properties->attributes.at("title"), any::Value("D-1-a"));
      ++found;
    }
  }
}

}  // namespace
}  // namespace ostrel::kelo::model
