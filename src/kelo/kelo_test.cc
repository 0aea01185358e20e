/*
 * Tests the ranges of State and, through QueryTest, the path queries of BasicMetaService on a
 * small tree. The fixture stores /device with the items "A" and "B b", each holding "0" and "1",
 * and /room/kitchen. Find runs the patterns and keeps just the paths. Stored items have no fixed
 * order, so a test with several matches ignores the order or takes it from the links.
 */
#include "kelo/error.h"
#include "kelo/meta_service.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/service.h"
#include "lib/testing/result.h"

namespace ostrel::kelo {
namespace {

using model::BasicObject;
using model::Domain;
using ::testing::ElementsAre;
using testing::Fails;
using testing::Holds;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST(State, HasThreeRanges) {
  const std::pair<std::int64_t, const char*> cases[] = {{-1, "b"},  {0, "g"},   {99, "g"},
                                                        {100, "u"}, {199, "u"}, {200, "b"}};
  for (const auto& [code, quality] : cases) {
    const State state{code};
    // Each predicate that holds adds its letter, so a code in two ranges would give two letters
    // and a code in none an empty string.
    EXPECT_EQ(std::string(state.Good(), 'g') + std::string(state.Uncertain(), 'u') +
                  std::string(state.Bad(), 'b'),
              quality);
  }
}

// Offers a process value and links to an object elsewhere, neither of which is a child.
class Room : public model::Object, public model::LinkReader, public model::PVReader {
 public:
  Room(const Domain& rooms, const model::Service& service)
      : Object(rooms, {"kitchen"}), service_(service) {}

  std::vector<model::BasicLink> ReadLinks() const override {
    return {{*service_.EvalPath("/device/A/1"), "channel"}};
  }
  Result<PV> ReadPV() override { return PV{}; }

 private:
  const model::Service& service_;
};

class QueryTest : public ::testing::Test {
 protected:
  QueryTest() {
    const auto devices = PutItem<Domain>(*root, BasicObject{"device"});
    for (const char* address : {"A", "B b"}) {
      const auto device = PutItem<Domain>(*devices, BasicObject{address});
      PutItem<Domain>(*device, BasicObject{"0"});
      PutItem<Domain>(*device, BasicObject{"1"});
    }
    PutItem<Room>(*PutItem<Domain>(*root, BasicObject{"room"}), tree);
  }

  Result<std::vector<std::string>> Find(const std::vector<std::string>& patterns) {
    std::vector<std::string> paths;
    RETURN_IF_ERROR(service.Query(patterns, [&](const QueryResult& result) {
      paths.push_back(result.path);
      return Result<>();
    }));
    return paths;
  }

  // Declaration order matters here: the tree is built from the root, and the service from the
  // tree.
  std::shared_ptr<model::Root> root = std::make_shared<model::Root>(BasicObject{"root"});
  model::Service tree{root};
  BasicMetaService service{tree};
};

TEST_F(QueryTest, MatchesChildrenSegmentBySegment) {
  EXPECT_THAT(Find({"", "/", "device", "/device/"}),
              Holds(ElementsAre("/", "/", "/device", "/device")));
  EXPECT_THAT(Find({"device/*/1"}), Holds(UnorderedElementsAre("/device/A/1", "/device/B%20b/1")));
  // The segment is unescaped before it is matched, so %3F acts as the wildcard '?' and "? b"
  // matches "B b".
  EXPECT_THAT(Find({"d*/%3F%20b/[^1]"}), Holds(ElementsAre("/device/B%20b/0")));
  EXPECT_THAT(Find({"*"}), Holds(UnorderedElementsAre("/device", "/room")));
  // The kitchen's links lead to its collection, to /device/A/1 and to a service, none of them a
  // child. A pattern without a match is no error.
  EXPECT_THAT(Find({"room/kitchen/*", "device/..", "nosuch/*"}), Holds(IsEmpty()));
}

TEST_F(QueryTest, FollowsTheOrderOfTheLinks) {
  const auto links = service.ReadProperties("/device")->links;
  EXPECT_THAT(Find({"device/*/0"}), Holds(ElementsAre("/device/" + links[0].target + "/0",
                                                      "/device/" + links[1].target + "/0")));
}

TEST_F(QueryTest, FailsAsAWholeOnABadPattern) {
  const auto found = Find({"device", "device/[a"});
  ASSERT_THAT(found, Fails("Invalid content '[a' in URL parameter ~path for query service: syntax "
                           "error in pattern"));
  // "device" had matched by then, yet Find gives up its paths and returns the error.
  EXPECT_EQ(StatusCode(found.error()), 400);
  EXPECT_THAT(Find({"%zz"}), Fails("Invalid content '%zz' in URL parameter ~path for query "
                                   "service: invalid URL escape \"%zz\""));
  // The bad glob goes unnoticed because /device/A/0 has no children to match it against.
  EXPECT_THAT(Find({"device/A/0/[a"}), Holds(IsEmpty()));
}

TEST_F(QueryTest, SurvivesAnyDepth) {
  // An empty identifier makes the root its own child, under the name "/".
  PutItem<Domain>(*root, BasicObject{""});
  // Each "%2F/" is one segment that matches "/", so the walk takes 50,000 steps down without
  // leaving the root.
  std::string pattern;
  for (int i = 0; i < 50'000; ++i) {
    pattern += "%2F/";
  }
  EXPECT_THAT(Find({pattern}), Holds(ElementsAre("/")));
}

}  // namespace
}  // namespace ostrel::kelo
