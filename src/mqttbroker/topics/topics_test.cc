/*
 * Tests the in-memory store by subscribing, retaining and matching, then comparing what comes
 * back. The fixture gives each test a fresh store and two subscribers that differ only in address.
 * Subscriptions and retained messages are matched by separate searches, so some tests put the same
 * filters and topics through both.
 */
#include <pthread.h>

#include "lib/testing/result.h"
#include "mqttbroker/topics/mem_topics.h"

namespace ostrel::mqttbroker::topics {
namespace {

using message::PublishMessage;
using ::testing::ElementsAre;
using testing::Fails;
using ::testing::FieldsAre;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::IsEmpty;
using testing::Succeeds;
using ::testing::UnorderedElementsAre;

Subscriber NewSubscriber() {
  return std::make_shared<OnPublishFunc>([](const PublishMessage&) { return Result<>(); });
}

class TopicsTest : public ::testing::Test {
 protected:
  std::vector<Subscription> Match(std::string_view topic, std::uint8_t qos = 2) const {
    // Starts with a stale entry, which Subscribers has to clear.
    std::vector<Subscription> matches(1);
    EXPECT_THAT(store.Subscribers(topic, qos, matches), Succeeds());
    return matches;
  }

  Result<> Retain(std::string_view topic, std::string payload) {
    PublishMessage msg;
    RETURN_IF_ERROR(msg.SetTopic(topic));
    msg.SetPayload(payload);
    return store.Retain(msg);
  }

  std::vector<std::string> Retained(std::string_view filter) const {
    std::vector<PublishMessage> matches;
    EXPECT_THAT(store.Retained(filter, matches), Succeeds());
    std::vector<std::string> payloads;
    for (const PublishMessage& msg : matches) {
      payloads.emplace_back(msg.Payload());
    }
    return payloads;
  }

  MemTopics store;
  const Subscriber one = NewSubscriber();
  const Subscriber two = NewSubscriber();
};

TEST_F(TopicsTest, MatchesLevelByLevel) {
  const struct {
    std::string_view filter, topic;
    bool live, retained;
  } cases[] = {
      {"home/+/lamp", "home/hall/lamp", true, true},
      {"home/#", "home/hall/lamp", true, true},
      {"+/hall", "home/hall/lamp", false, false},
      {"home/+", "home", false, false},
      {"home/#", "home", false, true},
      {"home/", "home", true, true},
      {"hall$", "hall$/", true, true},
      {"", "home", false, false},
      {"/lamp", "hall/lamp", false, false},
      {"/lamp", "/lamp", true, true},
      {"dev//state", "dev/x/state", false, false},
      {"dev/+/state", "dev//state", true, true},
      {"#", "/", true, true},
  };
  // The two searches differ for "home/#" on "home": Subscribers stops at the node where the topic
  // ends, while Retained applies '#' to that node too. A trailing slash adds no level, so "home/"
  // and "home" are equal, but a leading or doubled one makes an empty level, which '+' can match.
  for (const auto& [filter, topic, live, retained] : cases) {
    SCOPED_TRACE(fmt::format("{} on {}", filter, topic));
    ASSERT_THAT(store.Subscribe(filter, 0, one), Succeeds());
    ASSERT_THAT(Retain(topic, "x"), Succeeds());
    EXPECT_EQ(Match(topic).size(), live ? 1 : 0);
    EXPECT_EQ(Retained(filter).size(), retained ? 1 : 0);
    // Empties both trees, so that no case sees the entries of another.
    store.Close();
  }
}

TEST_F(TopicsTest, ListsASubscriberOncePerFilterWithTheLowerQos) {
  ASSERT_THAT(store.Subscribe("a/b", 2, one), Holds(2));
  // The same filter again, so this replaces the QoS and adds no entry.
  ASSERT_THAT(store.Subscribe("a/b", 0, one), Holds(0));
  ASSERT_THAT(store.Subscribe("+/+", 2, one), Holds(2));
  ASSERT_THAT(store.Subscribe("a/+", 1, two), Holds(1));
  // `one` gets min(0, 1) = 0 from a/b and min(2, 1) = 1 from +/+, and `two` gets min(1, 1) = 1
  // from a/+.
  EXPECT_THAT(Match("a/b", 1),
              UnorderedElementsAre(FieldsAre(one, 0), FieldsAre(one, 1), FieldsAre(two, 1)));
}

TEST_F(TopicsTest, RefusesBadSubscriptionsAndLeavesNoNode) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a/b#", "character '#' must occupy"}, {"a/b+", "character '+' must occupy"},
      {"a/+b", "'#' and '+' must occupy"},   {"a/#/", "not at the last level"},
      {"a/$SYS", "Cannot publish to $"},
  };
  for (const auto& [filter, error] : cases) {
    EXPECT_THAT(store.Subscribe(filter, 0, one), Fails(HasSubstr(error)));
  }
  EXPECT_THAT(store.Subscribe("a", 3, one), Fails("Invalid QoS 3"));
  EXPECT_THAT(store.Subscribe("a", 0, nullptr), Fails("Subscriber cannot be nil"));
  // The bad filters above begin with a valid level "a". This error, and not the one that ends in
  // "for subscriber", shows that no node was left for it.
  EXPECT_THAT(store.Unsubscribe("a", one), Fails("memtopics/remove: No topic found"));
}

TEST_F(TopicsTest, UnsubscribesByAddressAndPrunes) {
  ASSERT_THAT(store.Subscribe("a", 0, two), Succeeds());
  ASSERT_THAT(store.Subscribe("a/b/c", 0, one), Succeeds());
  EXPECT_THAT(store.Unsubscribe("a/b/c", two), Fails(HasSubstr("No topic found for subscriber")));
  EXPECT_THAT(store.Unsubscribe("a/b/c", one), Succeeds());
  // Pruning took out a/b, which only led to a/b/c, but stopped at "a", which has a subscription.
  EXPECT_THAT(store.Unsubscribe("a/b", one), Fails("memtopics/remove: No topic found"));
  EXPECT_THAT(Match("a"), ElementsAre(FieldsAre(two, 0)));
}

TEST_F(TopicsTest, ReplacesAndDeletesRetainedMessages) {
  ASSERT_THAT(Retain("a", "old"), Succeeds());
  ASSERT_THAT(Retain("a/b", "below"), Succeeds());
  std::vector<PublishMessage> handed_out;
  ASSERT_THAT(store.Retained("a", handed_out), Succeeds());
  ASSERT_THAT(Retain("a", "new"), Succeeds());
  // What was handed out keeps its bytes when the topic's message is replaced.
  EXPECT_EQ(handed_out.at(0).Payload(), "old");
  EXPECT_THAT(Retained("a/#"), ElementsAre("new", "below"));

  EXPECT_THAT(Retain("a", ""), Succeeds());
  // The node of "a" has lost its message but must stay, since a/b hangs below it.
  EXPECT_THAT(Retained("#"), ElementsAre("below"));
  EXPECT_THAT(Retain("a/b", ""), Succeeds());
  // With a/b gone as well, "a" has been pruned.
  EXPECT_THAT(Retain("a", ""), Fails("Retained topic not found"));
}

TEST_F(TopicsTest, DeepTopicsNeedNoStack) {
  // The topic has 32,000 levels in 64,000 bytes. The 256 KiB stack set below leaves about 8 bytes
  // for each level, so code that recursed once a level would overflow it.
  std::function<void()> work = [this] {
    std::string topic;
    std::string filter;
    for (int i = 0; i < 32'000; ++i) {
      topic += "a/";
      filter += "+/";
    }
    ASSERT_THAT(store.Subscribe(topic, 0, one), Succeeds());
    ASSERT_THAT(store.Subscribe(filter, 0, one), Succeeds());
    ASSERT_THAT(Retain(topic, "x"), Succeeds());
    EXPECT_EQ(Match(topic).size(), 2);
    EXPECT_THAT(Retained(filter), ElementsAre("x"));
    EXPECT_THAT(Retained("#"), ElementsAre("x"));
    EXPECT_THAT(store.Unsubscribe(filter, one), Succeeds());
    EXPECT_THAT(Retain(topic, ""), Succeeds());
    // Destroys a chain that is still 32,000 nodes deep, on the same small stack.
    store.Close();
    EXPECT_THAT(Match(topic), IsEmpty());
  };
  // Without captures, the lambda converts to the plain function pointer that pthread_create needs.
  // `work` goes in by address and outlives the thread, which is joined below.
  const auto run = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };
  pthread_attr_t small_stack;
  pthread_attr_init(&small_stack);
  pthread_attr_setstacksize(&small_stack, 256 << 10);
  pthread_t thread{};
  ASSERT_EQ(pthread_create(&thread, &small_stack, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&small_stack);
}

}  // namespace
}  // namespace ostrel::mqttbroker::topics
