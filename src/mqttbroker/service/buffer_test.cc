/*
 * Pins down how Buffer sizes, wraps, refuses, closes and hands over its bytes. The first tests
 * drive a ring from one thread, with amounts chosen so that no call has to wait. The last one
 * chains a source, a mover and a sink on three threads through two rings, and compares what comes
 * out with what went in.
 */
#include "mqttbroker/service/buffer.h"

#include <thread>

#include "lib/net/conn.h"
#include "lib/testing/result.h"

namespace ostrel::mqttbroker::service {
namespace {

using testing::Fails;
using testing::Holds;
using testing::Succeeds;

constexpr size_t kSize = 16'384;

class BufferTest : public ::testing::Test {
 protected:
  const std::unique_ptr<Buffer> ring = Buffer::New(kSize).value();
  WakeBatch batch;
};

TEST(Buffer, RoundsItsSize) {
  EXPECT_EQ(Buffer::New(0).value()->Size(), 262'144);
  EXPECT_EQ(Buffer::New(1).value()->Size(), 16'384);
  EXPECT_EQ(Buffer::New(20'000).value()->Size(), 32'768);
  EXPECT_THAT(Buffer::New(-1), Fails("bufio: negative count"));
}

TEST_F(BufferTest, WrapsAndGivesWhatItHoldsAfterClose) {
  EXPECT_THAT(ring->WriteWait(kSize + 1, batch), Fails("bufio: buffer full"));
  // Moves both positions to 16,380, four bytes before the end. The ring is empty again, yet
  // WriteWait(10) can grant only the 4 bytes that do not wrap.
  ASSERT_THAT(ring->Write(std::string(kSize - 4, 'x'), batch), Succeeds());
  ASSERT_THAT(ring->ReadCommit(kSize - 4), Succeeds());
  EXPECT_EQ(ring->WriteWait(10, batch)->size(), 4);
  ASSERT_THAT(ring->Write("0123456789", batch), Succeeds());

  ring->Close();
  EXPECT_THAT(ring->Write("x", batch), Fails("EOF"));
  EXPECT_THAT(ring->ReadWait(10, batch), Holds("0123456789"));
  EXPECT_THAT(ring->ReadPeek(100, batch), Holds("0123456789"));
  EXPECT_THAT(ring->ReadWait(11, batch), Fails("EOF"));
  EXPECT_THAT(ring->ReadCommit(11), Fails("service: buffer has insufficient data"));
  std::string bytes(8, '-');
  // Read joins nothing: it gives the 4 bytes before the end, then the 6 from the start. The second
  // call overwrites only six characters, so the two dashes stay.
  EXPECT_THAT(ring->Read(bytes, batch), Holds(4));
  EXPECT_THAT(ring->Read(bytes, batch), Holds(6));
  EXPECT_EQ(bytes, "456789--");
}

// As in a connection: a source, a thread that moves packets of every size, and a sink.
TEST_F(BufferTest, LosesNoByteAndNoWakeUp) {
  std::string sent;
  // About 8 MiB of 99-byte records, each starting with its own offset, so a lost, repeated or
  // misplaced piece shows in the comparison.
  while (sent.size() < 8 << 20) {
    sent += fmt::format("{:<99}", sent.size());
  }
  const auto out = Buffer::New(kSize).value();
  std::string received;
  std::jthread receiver([&, rest = std::string_view(sent)]() mutable {
    std::ignore = ring->ReadFrom([&](std::span<char> room) -> Result<size_t> {
      const size_t size = rest.copy(room.data(), std::min<size_t>(room.size(), 1000));
      rest.remove_prefix(size);
      return size != 0 ? Result<size_t>(size) : net::ToError(net::Failure::kEndOfStream);
    });
  });
  std::jthread sender([&] {
    EXPECT_TRUE(out->WriteTo([&](std::string_view bytes) -> Result<size_t> {
      received += bytes.substr(0, 3000);
      return std::min<size_t>(bytes.size(), 3000);
    }));
  });
  for (size_t moved = 0, step = 0; moved < sent.size(); ++step) {
    // Every ninth step asks for the whole ring at once, which is granted only when it is
    // completely full; the others take 1 to 900 bytes.
    const size_t size = std::min(step % 9 == 0 ? kSize : 1 + step * 37 % 900, sent.size() - moved);
    EXPECT_TRUE(out->Write(ring->ReadWait(size, batch).value(), batch) && ring->ReadCommit(size));
    moved += size;
  }
  // Closing lets WriteTo drain what is left and return; only after the join may this thread read
  // `received`.
  out->Close();
  sender.join();
  EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace ostrel::mqttbroker::service
