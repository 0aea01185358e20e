/*
 * Tests the ack queue, the in-flight queues and the session manager through their public calls.
 * The queue tests pass messages to Wait and compare what later acks complete. The manager test
 * watches the store's count as clean and lasting sessions take each other's place.
 */
#include <numeric>
#include <set>

#include "lib/testing/result.h"
#include "mqttbroker/message/packet.h"
#include "mqttbroker/sessions/in_flight.h"
#include "mqttbroker/sessions/manager.h"
#include "mqttbroker/sessions/mem_provider.h"

namespace ostrel::mqttbroker::sessions {
namespace {

using namespace std::literals;
using namespace message;
using ::testing::ElementsAre;
using testing::Fails;
using ::testing::IsEmpty;
using testing::Succeeds;
using IDs = std::vector<std::uint16_t>;

PublishMessage Publication(std::uint16_t id, std::uint8_t qos = 1) {
  PublishMessage msg;
  EXPECT_TRUE(msg.SetTopic("t") && msg.SetQoS(qos));
  msg.SetPacketID(id);
  return msg;
}

Result<> Ignore(const Message& /*sent*/, const Message* /*ack*/, const Result<>& /*outcome*/) {
  return {};
}

class AckqueueTest : public ::testing::Test {
 protected:
  Result<> Wait(Message&& msg) { return queue.Wait(msg, Ignore); }

  // Returns what `ack` completes.
  IDs Ack(Message&& ack) {
    done.clear();
    EXPECT_THAT(queue.Ack(ack), Succeeds());
    queue.Acked(done);
    IDs ids;
    for (const AckMsg& entry : done) {
      ids.push_back(entry.pktid);
    }
    return ids;
  }

  Ackqueue queue;
  std::vector<AckMsg> done;
};

TEST_F(AckqueueTest, CompletesInOrderWhileItWrapsAndGrows) {
  for (const size_t count : {10U, 40U}) {
    IDs ids(count);
    std::iota(ids.begin(), ids.end(), 1);
    for (const std::uint16_t id : ids) {
      ASSERT_THAT(Wait(Publication(id)), Succeeds());
      // A repeat of an identifier that already waits succeeds but adds no entry, or the final list
      // would hold it twice.
      ASSERT_THAT(Wait(Publication(id)), Succeeds());
    }
    EXPECT_THAT(Ack(PubackMessage(999)), IsEmpty());
    // With 10 messages, the acks for 10 down to 2 complete nothing, because 1 is still at the
    // head; the ack for 1 then releases all ten in the order sent.
    for (std::uint16_t id = ids.back(); id > 1; --id) {
      EXPECT_THAT(Ack(PubackMessage(id)), IsEmpty());
    }
    EXPECT_EQ(Ack(PubackMessage(1)), ids);
    EXPECT_EQ(queue.Len(), 0);
  }
}

TEST_F(AckqueueTest, KnowsEachFlow) {
  EXPECT_THAT(Wait(Publication(1, 0)), Fails("Invalid message to wait for ack"));
  ConnackMessage connack;
  EXPECT_THAT(queue.Ack(connack), Fails("Invalid message for acking"));

  ASSERT_THAT(Wait(Publication(7, 2)), Succeeds());
  EXPECT_THAT(Ack(PingrespMessage()), IsEmpty());
  ASSERT_THAT(Wait(PingreqMessage()), Succeeds());
  // A ping has no identifier, so it shows up as 0. It completes although message 7 was queued
  // before it and still waits.
  EXPECT_THAT(Ack(PingrespMessage()), ElementsAre(0));
  EXPECT_THAT(Ack(PubrecMessage(7)), IsEmpty());
  ASSERT_THAT(Ack(PubcompMessage(7)), ElementsAre(7));
  EXPECT_EQ(done[0].msgbuf, "\x34\5\0\1t\0\7"sv);
  EXPECT_EQ(done[0].ackbuf, "\x70\2\0\7"sv);
}

TEST(InFlight, HandsOutOnlyIdentifiersThatAreFree) {
  using enum InFlight::Queue;
  InFlight in_flight;
  std::set<std::uint16_t> taken;
  while (const auto id = in_flight.FreeID(kPub1ack, 7)) {
    ASSERT_TRUE(taken.insert(*id).second);
    auto msg = Publication(*id);
    // One identifier goes to another queue, to show that FreeID avoids those taken there too.
    ASSERT_TRUE(in_flight.Wait(taken.size() == 1000 ? kPub2out : kPub1ack, msg, nullptr));
  }
  EXPECT_EQ(taken.size(), 65'535);
  EXPECT_FALSE(in_flight.AwaitRoom(kSuback, 7, 1ms));

  std::vector<AckMsg> done;
  // Only the identifier in kPub2out completes, and so becomes the one that is free; the other acks
  // succeed without effect.
  for (const std::uint16_t id : taken) {
    PubcompMessage ack(id);
    ASSERT_TRUE(in_flight.Ack(kPub2out, ack, done));
  }
  EXPECT_EQ(in_flight.FreeID(kSuback, 7), done.at(0).pktid);
  EXPECT_FALSE(in_flight.FreeID(kPub1ack, Ackqueue::kMaxBytes));
  // An empty queue takes even a packet above kMaxBytes, which could otherwise never be sent.
  EXPECT_TRUE(in_flight.FreeID(kPub2out, 2 * Ackqueue::kMaxBytes));
}

TEST(Manager, DeletesOnlyTheCleanSessionThatIsStored) {
  const auto store = std::make_shared<MemProvider>();
  Manager manager(store);
  const auto open = [&](bool clean) {
    ConnectMessage connect;
    EXPECT_THAT(connect.SetClientID("id"), Succeeds());
    connect.SetCleanSession(clean);
    return manager.Open(connect).value();
  };
  const auto replaced = open(true);
  const auto clean = open(true);
  // The second Open stored another session under the same ID, so the addresses differ and nothing
  // is deleted.
  manager.Release(*replaced.session);
  EXPECT_EQ(store->Count(), 1);

  const auto lasting = open(false);
  EXPECT_TRUE(lasting.resumed);
  // `lasting` is the same session as `clean`, and resuming it cleared its clean flag, so neither
  // Release deletes it.
  manager.Release(*clean.session);
  manager.Release(*lasting.session);
  EXPECT_EQ(store->Count(), 1);

  manager.Release(*open(true).session);
  EXPECT_THAT(store->Get("id"), Fails("store/Get: No session found for key id"));
}

}  // namespace
}  // namespace ostrel::mqttbroker::sessions
