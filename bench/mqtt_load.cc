// MQTT 3.1.1 load generator for a broker on 127.0.0.1.
//
//   mqtt_load PORT qos0|qos1|qos2|fanout|fanin|latency
//
// Prints one JSON line. Exit code: 0 if every message arrived exactly once and in order per
// publisher, 1 if not, 2 for a usage or connection error. A publisher runs at most one window ahead
// of its acknowledgements and of its slowest subscriber, so the broker never has to queue more than
// that. "msgs_per_s" counts deliveries. "client_cpu" near 1 means that this single-threaded tool,
// not the broker, set the limit.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <deque>

#include <fmt/format.h>

#include "bench/client.h"

namespace ostrel::bench {
namespace {

using namespace std::chrono_literals;

// The QoS holds for publishing and subscribing alike. A window of 1 also turns on the latency
// measurement, which keeps a single send time and so needs a single publisher.
struct Scenario {
  std::string_view name;
  std::size_t publishers;
  std::size_t subscribers;
  unsigned qos;
  std::size_t window;
};

constexpr auto kScenarios = std::to_array<Scenario>({
    {"qos0", 1, 1, 0, 1000},
    {"qos1", 1, 1, 1, 100},
    {"qos2", 1, 1, 2, 100},
    {"fanout", 1, 50, 0, 100},
    {"fanin", 8, 1, 1, 100},
    {"latency", 1, 1, 0, 1},
});
constexpr auto kSendTime = 1400ms;
constexpr auto kDrainTime = 500ms;
constexpr std::size_t kIdsPerPublisher = 8000;  // Publishers use disjoint packet IDs.

// Travels as raw memory, which works because the same process writes and reads it. Its 64 bytes
// plus topic and packet ID must stay below the 128 that Queue can express in one length byte.
struct Payload {
  using Filler = std::array<char, 48>;

  std::uint64_t publisher;
  std::uint64_t sequence;
  Filler filler;
};

struct Peer : MqttClient {
  using MqttClient::MqttClient;

  std::size_t sent = 0;           // As a publisher.
  std::size_t acked = 0;          // As a publisher.
  std::vector<std::size_t> next;  // As a subscriber: the next sequence number of each publisher.
};

class Run {
 public:
  Run(std::uint16_t port, const Scenario& scenario) : scenario_(scenario) {
    const std::string topic = fmt::format("load{}/data", getpid());
    topic_ = Text(topic);
    // A publisher's index here is also its number in the payload and in each subscriber's `next`.
    // Subscribe returns only after the SUBACK, so all subscriptions stand before the first message
    // goes out.
    for (std::size_t i = 0; i < scenario.publishers + scenario.subscribers; ++i) {
      Peer& peer = peers_.emplace_back(port, fmt::format("load{}c{}", getpid(), i));
      if (i < scenario.publishers) {
        continue;
      }
      peer.next.resize(scenario.publishers);
      peer.Subscribe(topic, scenario.qos);
    }
  }

  // Drives the load, prints the result and tells whether delivery was exact.
  bool Measure() {
    const auto start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    // New messages are queued during the send time only. After that the loop just pumps, until
    // everything has arrived and been acknowledged or the drain time is over.
    for (auto now = start; now < start + kSendTime + kDrainTime; now = Clock::now()) {
      if (now < start + kSendTime) {
        for (std::size_t p = 0; p < scenario_.publishers; ++p) {
          FillWindow(p);
        }
      } else if (Lost() == 0 && Unacked() == 0) {
        break;
      }
      Pump();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    for (Peer& peer : peers_) {
      peer.Queue(Packet::kDisconnect, 0, "");
      peer.Flush();
    }
    fmt::print(R"({{"scenario":"{}","delivered":{},"msgs_per_s":{:.0f},"lost":{},)"
               R"("duplicate_or_late":{},"corrupt":{},"unacked":{},"client_cpu":{:.2f}{}}})"
               "\n",
               scenario_.name, delivered_, static_cast<double>(delivered_) / seconds, Lost(), late_,
               corrupt_, Unacked(), cpu / seconds,
               latencies_.empty() ? "" : "," + Percentiles(latencies_));
    return Lost() + late_ + corrupt_ + Unacked() == 0;
  }

 private:
  // Cannot wrap below zero, since Deliver counts a sequence number at most once per subscriber and
  // only if it was sent.
  std::size_t Lost() const { return (sent_ * scenario_.subscribers) - delivered_; }
  std::size_t Unacked() const { return scenario_.qos > 0 ? sent_ - acked_ : 0; }

  // Tops up publisher p's window, measured from whichever is furthest behind: its acknowledgements
  // or a subscriber. With 250 sent, 200 acknowledged, a slowest subscriber at 180 and a window of
  // 100, it queues 30 more, up to 280. QoS 0 has no acknowledgements, so there only the
  // subscribers hold it back.
  void FillWindow(std::size_t p) {
    Peer& publisher = peers_[p];
    std::size_t done = scenario_.qos > 0 ? publisher.acked : publisher.sent;
    for (std::size_t i = scenario_.publishers; i < peers_.size(); ++i) {
      done = std::min(done, peers_[i].next[p]);
    }
    for (; publisher.sent < done + scenario_.window; ++publisher.sent, ++sent_) {
      const Payload payload{.publisher = p, .sequence = publisher.sent};
      body_ = topic_;
      if (scenario_.qos > 0) {
        // Starts at 1, as MQTT forbids packet ID 0. Publisher 7 uses 56001 to 64000, which still
        // fits 16 bits. The window must stay below kIdsPerPublisher, or an ID would come round
        // again while still in use.
        body_ += U16(1 + (p * kIdsPerPublisher) + (publisher.sent % kIdsPerPublisher));
      }
      body_.append(reinterpret_cast<const char*>(&payload), sizeof payload);
      publisher.Queue(Packet::kPublish, scenario_.qos << 1U, body_);
      if (scenario_.window == 1) {
        sent_at_ = Clock::now();
      }
    }
  }

  // One round of input and output for all peers. The wait ends after 10 ms at the latest, so that
  // Measure gets to look at the clock even when nothing arrives.
  void Pump() {
    polled_.clear();
    for (Peer& peer : peers_) {
      peer.Flush();
      // Asking for POLLOUT with nothing left to send would make poll return at once, and the loop
      // would spin.
      const int events = peer.out.empty() ? POLLIN : POLLIN | POLLOUT;
      polled_.push_back({.fd = peer.Descriptor(), .events = static_cast<short>(events)});
    }
    poll(polled_.data(), polled_.size(), 10);
    for (std::size_t i = 0; i < polled_.size(); ++i) {
      // Room to write needs no action here, as the next round flushes first. Errors and hang-ups
      // do go on to Receive, whose read then ends the program.
      if ((polled_[i].revents & ~POLLOUT) == 0) {
        continue;
      }
      Peer& peer = peers_[i];
      peer.Receive([&](Packet type, unsigned flags, std::string_view body) {
        Handle(peer, type, flags, body);
      });
    }
  }

  // Plays both sides of the QoS handshakes. As a QoS 2 publisher it answers PUBREC with PUBREL and
  // counts the message as acknowledged at PUBCOMP; as a subscriber it answers PUBREL with PUBCOMP.
  // The body of these packets is the packet ID, so it is sent back as it came.
  void Handle(Peer& peer, Packet type, unsigned flags, std::string_view body) {
    switch (type) {
      case Packet::kPublish:
        Deliver(peer, (flags >> 1U) & 3U, body);
        break;
      case Packet::kPubrec:
        peer.Queue(Packet::kPubrel, 2, body);
        break;
      case Packet::kPubrel:
        peer.Queue(Packet::kPubcomp, 0, body);
        break;
      case Packet::kPuback:
      case Packet::kPubcomp:
        ++peer.acked;
        ++acked_;
        break;
      default:
        Fail("unexpected packet");
    }
  }

  void Deliver(Peer& subscriber, unsigned qos, std::string_view body) {
    Payload got{};
    const std::size_t header = topic_.size() + (qos > 0 ? 2 : 0);
    // The exact length is checked before anything is read behind the topic, so the packet ID and
    // the payload are known to be there.
    if (qos != scenario_.qos || body.size() != header + sizeof got || !body.starts_with(topic_)) {
      ++corrupt_;
      return;
    }
    if (qos > 0) {
      const Packet answer = qos == 1 ? Packet::kPuback : Packet::kPubrec;
      subscriber.Queue(answer, 0, body.substr(topic_.size(), 2));
    }
    // Copied out because the payload can start at any address within the buffer, aligned or not.
    std::memcpy(&got, body.data() + header, sizeof got);
    // The publisher number must be checked first, as it then serves as an index into peers_.
    if (got.publisher >= subscriber.next.size() || got.sequence >= peers_[got.publisher].sent ||
        got.filler != Payload::Filler{}) {
      ++corrupt_;
    } else if (got.sequence < subscriber.next[got.publisher]) {
      ++late_;
    } else {
      // A gap is skipped: if 5 follows 3, then 4 stays in Lost(), and should it still arrive, it
      // counts as late as well.
      subscriber.next[got.publisher] = got.sequence + 1;
      ++delivered_;
      if (scenario_.window == 1) {
        latencies_.push_back(Clock::now() - sent_at_);
      }
    }
  }

  const Scenario scenario_;
  // A deque, because a Peer can be neither copied nor moved, which a growing vector would require.
  std::deque<Peer> peers_;  // Publishers first, then subscribers.
  std::vector<pollfd> polled_;
  std::string topic_;
  std::string body_;
  std::size_t sent_ = 0;
  std::size_t acked_ = 0;
  std::size_t delivered_ = 0;
  std::size_t late_ = 0;
  std::size_t corrupt_ = 0;
  Clock::time_point sent_at_;
  std::vector<Clock::duration> latencies_;
};

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  for (const Scenario& scenario : kScenarios) {
    if (argc == 3 && scenario.name == argv[2]) {
      return Run(ParsePort(argv[1]), scenario).Measure() ? 0 : 1;
    }
  }
  Fail("usage: mqtt_load PORT qos0|qos1|qos2|fanout|fanin|latency");
}
