#include "mqttbroker/service/buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cerrno>

#include "lib/net/conn.h"
#include "lib/scope_exit.h"

namespace ostrel::mqttbroker::service {
namespace {

constexpr size_t kDefaultSize = size_t{256} << 10;
constexpr size_t kMinSize = 2 * Buffer::kChunkSize;
constexpr std::int64_t kMaxSize = 1 << 30;  // Four times the longest packet.

std::atomic<std::int64_t> last_id = 0;

Error BufferFull() { return Error("bufio: buffer full"); }
Error EndOfStream() { return net::ToError(net::Failure::kEndOfStream); }

}  // namespace

Result<std::unique_ptr<Buffer>> Buffer::New(std::int64_t size) {
  if (size < 0) {
    return Error("bufio: negative count");
  }
  const auto asked = static_cast<size_t>(std::min(size, kMaxSize));
  const size_t rounded = asked == 0 ? kDefaultSize : std::max(kMinSize, std::bit_ceil(asked));
  // Unlike the heap, a mapping never hands out pages that are resident already, and takes them
  // back.
  void* ring = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (ring == MAP_FAILED) {  // NOLINT(performance-no-int-to-ptr)
    return SystemError("allocating a buffer", errno);
  }
  ::madvise(ring, rounded, MADV_NOHUGEPAGE);
  return std::unique_ptr<Buffer>(new Buffer({static_cast<char*>(ring), rounded}));
}

Buffer::Buffer(std::span<char> ring) : id_(++last_id), ring_(ring) {}

Buffer::~Buffer() { ::munmap(ring_.data(), ring_.size()); }

size_t Buffer::Len() const {
  const size_t consumed = cseq_.cursor;  // First, so that it cannot have overtaken the other.
  return pseq_.cursor - consumed;
}

void Buffer::Close() {
  done_ = true;
  producer_.Wake();
  consumer_->Wake();
}

std::span<char> Buffer::Region(size_t position, size_t count) const {
  const size_t index = position & (Size() - 1);
  return ring_.subspan(index, std::min(count, Size() - index));
}

Result<size_t> Buffer::AwaitRoom(size_t count, WakeBatch& batch) {
  if (count > Size() && !done_) {
    return BufferFull();
  }
  const auto room = [&] { return Size() - (pseq_.cursor - pseq_.gate); };
  const auto ready = [&] {
    pseq_.gate = cseq_.cursor;
    return done_ || room() >= count;
  };
  if (room() < count && !ready()) {
    batch.Flush();
    producer_.Wait(ready);
  }
  if (done_) {
    return EndOfStream();
  }
  return room();
}

Result<std::span<char>> Buffer::WriteWait(size_t count, WakeBatch& batch) {
  RETURN_IF_ERROR(AwaitRoom(count, batch));
  return Region(pseq_.cursor, count);
}

void Buffer::WriteCommit(size_t count, WakeBatch& batch) {
  pseq_.cursor += count;
  batch.Add(consumer_);
}

Result<> Buffer::Write(std::string_view bytes, WakeBatch& batch) {
  ASSIGN_OR_RETURN(const std::span<char> region, WriteWait(bytes.size(), batch));
  const size_t copied = bytes.copy(region.data(), region.size());
  bytes.copy(ring_.data(), bytes.size() - copied, copied);
  WriteCommit(bytes.size(), batch);
  return {};
}

Error Buffer::ReadFrom(const std::function<Result<size_t>(std::span<char>)>& source) {
  const ScopeExit close([this] { Close(); });
  for (WakeBatch batch;; batch.Flush()) {
    ASSIGN_OR_RETURN(const size_t room, AwaitRoom(1, batch));
    ASSIGN_OR_RETURN(const size_t count, source(Region(pseq_.cursor, std::min(room, kChunkSize))));
    WriteCommit(count, batch);
  }
}

Result<size_t> Buffer::AwaitData(size_t count, WakeBatch& batch) {
  if (count > Size()) {
    return BufferFull();
  }
  const auto held = [&] { return cseq_.gate - cseq_.cursor; };
  const auto ready = [&] {
    const bool done = done_;  // First, so that no byte from before the close is missed.
    cseq_.gate = pseq_.cursor;
    return done || held() >= count;
  };
  if (held() < count && !ready()) {
    batch.Flush();
    consumer_->Wait(ready);
  }
  if (held() < count) {
    return EndOfStream();
  }
  return held();
}

std::string_view Buffer::Held(size_t count) {
  const std::span<char> region = Region(cseq_.cursor, count);
  if (region.size() == count) {
    return {region.data(), count};
  }
  return tmp_.assign(region.data(), region.size()).append(ring_.data(), count - region.size());
}

Result<std::string_view> Buffer::ReadWait(size_t count, WakeBatch& batch) {
  RETURN_IF_ERROR(AwaitData(count, batch));
  return Held(count);
}

Result<std::string_view> Buffer::ReadPeek(size_t count, WakeBatch& batch) {
  if (count > Size()) {
    return BufferFull();
  }
  cseq_.gate = pseq_.cursor;
  ASSIGN_OR_RETURN(const size_t held, AwaitData(1, batch));
  return Held(std::min(count, held));
}

Result<> Buffer::ReadCommit(size_t count) {
  if (count > Size()) {
    return BufferFull();
  }
  if (count > cseq_.gate - cseq_.cursor) {
    cseq_.gate = pseq_.cursor;
    if (count > cseq_.gate - cseq_.cursor) {
      return Error("service: buffer has insufficient data");
    }
  }
  cseq_.cursor += count;
  if (producer_.Claim()) {
    producer_.Wake();
  }
  return {};
}

Result<size_t> Buffer::Read(std::span<char> bytes, WakeBatch& batch) {
  ASSIGN_OR_RETURN(const auto held, ReadPeek(Region(cseq_.cursor, bytes.size()).size(), batch));
  const size_t count = held.copy(bytes.data(), bytes.size());
  RETURN_IF_ERROR(ReadCommit(count));
  return count;
}

Result<> Buffer::WriteTo(const std::function<Result<size_t>(std::string_view)>& sink) {
  const ScopeExit close([this] { Close(); });
  WakeBatch none;
  while (const auto bytes = ReadPeek(kChunkSize, none)) {
    ASSIGN_OR_RETURN(const size_t count, sink(*bytes));
    RETURN_IF_ERROR(ReadCommit(count));
  }
  return {};
}

}  // namespace ostrel::mqttbroker::service
