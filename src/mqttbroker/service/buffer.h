#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "mqttbroker/service/waiter.h"

namespace ostrel::mqttbroker::service {

// A ring of bytes between one producing and one consuming thread, which take a lock only to sleep.
// Any thread may close it. Each operation that takes a batch flushes it before it waits, and fails
// for more bytes than the whole ring has.
class Buffer {
 public:
  // The most that is moved from or to the network at once.
  static constexpr size_t kChunkSize = 8192;

  // Rounds `size` up to a power of two from 16 KiB to 1 GiB; 0 is 256 KiB. A page of the ring takes
  // no memory before it is used.
  static Result<std::unique_ptr<Buffer>> New(std::int64_t size);

  ~Buffer();

  // Numbers the buffers of the process from 1.
  std::int64_t ID() const { return id_; }
  size_t Size() const { return ring_.size(); }
  size_t Len() const;

  // From now on the producer meets the end of the stream, and the consumer does once it has taken
  // what is held.
  void Close();

  // For the producer: waits for room for `count` bytes. The region is shorter if they would wrap.
  Result<std::span<char>> WriteWait(size_t count, WakeBatch& batch);

  // Hands over `count` bytes that WriteWait has granted. The consumer's wake-up goes into `batch`.
  void WriteCommit(size_t count, WakeBatch& batch);

  // Both steps, for bytes that are already there.
  Result<> Write(std::string_view bytes, WakeBatch& batch);

  // Fills the ring until that is closed or `source` fails, tells which, and closes it.
  Error ReadFrom(const std::function<Result<size_t>(std::span<char>)>& source);

  // For the consumer: waits for the next `count` bytes. The view is valid until its next call.
  Result<std::string_view> ReadWait(size_t count, WakeBatch& batch);

  // The same, but content with fewer bytes if there is at least one.
  Result<std::string_view> ReadPeek(size_t count, WakeBatch& batch);

  // Frees the next `count` bytes.
  Result<> ReadCommit(size_t count);

  // Waits for at least one byte, and moves as many into `bytes` as fit and do not wrap.
  Result<size_t> Read(std::span<char> bytes, WakeBatch& batch);

  // Empties the ring until that is closed and empty or `sink` fails, and closes it.
  Result<> WriteTo(const std::function<Result<size_t>(std::string_view)>& sink);

 private:
  static constexpr size_t kCacheLine = 64;

  // One side's position. Both numbers count bytes from the start, and may wrap around.
  struct Sequence {
    alignas(kCacheLine) std::atomic<size_t> cursor = 0;
    alignas(kCacheLine) size_t gate = 0;  // The other side's cursor, as this side last saw it.
  };

  explicit Buffer(std::span<char> ring);

  // Both return how many bytes there are in all.
  Result<size_t> AwaitRoom(size_t count, WakeBatch& batch);
  Result<size_t> AwaitData(size_t count, WakeBatch& batch);

  // At most `count` bytes from `position` on, as far as the end of the ring.
  std::span<char> Region(size_t position, size_t count) const;
  std::string_view Held(size_t count);

  const std::int64_t id_;
  const std::span<char> ring_;
  const std::shared_ptr<Waiter> consumer_ = std::make_shared<Waiter>();
  std::atomic<bool> done_ = false;
  Sequence pseq_;
  Sequence cseq_;
  Waiter producer_;
  std::string tmp_;  // Where bytes that wrap are put together.
};

}  // namespace ostrel::mqttbroker::service
