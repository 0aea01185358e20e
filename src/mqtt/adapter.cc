#include "mqtt/adapter.h"

#include <utility>

#include "kelo/encoding/decode.h"
#include "lib/scope_exit.h"
#include "mqtt/log.h"

namespace ostrel::mqtt {
namespace {

constexpr Delivery kStatus{.qos = 1, .retain = true};

}  // namespace

Adapter::Adapter(Server& server, kelo::Service& service, std::string collection,
                 std::optional<conc::Clock::duration> read_back)
    : server_(server), service_(service), collection_(std::move(collection)) {
  if (read_back) {
    read_backs_.emplace(*read_back, std::bind_front(&Adapter::ReadBack, this));
  }
}

void Adapter::Start() {
  if (read_backs_) {
    read_backs_->Start();
  }
  Subscribe("set", &Adapter::OnSet);
  Subscribe("get", &Adapter::OnGet);
}

void Adapter::Stop() {
  subscriptions_.clear();
  if (read_backs_) {
    read_backs_->Stop();
  }
  auto handlers = handlers_.Lock();
  handlers->quit = true;
  handler_ended_.wait(handlers, [&] { return handlers->running == 0; });
}

void Adapter::Subscribe(std::string_view verb, Handler handler) {
  const std::string prefix = fmt::format("{}/{}/", collection_, verb);
  const auto callback = [this, handler, prefix](const PublishMessage& msg) -> Result<> {
    if (!Enter()) {
      return {};
    }
    const ScopeExit exit([this] { Exit(); });
    return (this->*handler)(msg.Topic().substr(prefix.size()), msg);
  };
  if (auto subscription = server_.Subscribe(prefix + "+", 2, callback)) {
    subscriptions_.push_back(std::move(*subscription));
  }
}

bool Adapter::Enter() {
  const auto handlers = handlers_.Lock();
  handlers->running += handlers->quit ? 0 : 1;
  return !handlers->quit;
}

void Adapter::Exit() {
  const auto handlers = handlers_.Lock();
  --handlers->running;
  handler_ended_.notify_one();
}

Result<> Adapter::OnSet(std::string_view id, const PublishMessage& msg) {
  kLog.Trace("Set message received: {}, {}", msg.Topic(), msg.Payload());
  RETURN_IF_ERROR(service_.WritePV(Path(id), kelo::encoding::BytesToPVLenient(msg.Payload())));
  if (read_backs_) {
    read_backs_->Schedule(std::string(id));
  }
  return {};
}

Result<> Adapter::OnGet(std::string_view id, const PublishMessage& msg) {
  kLog.Trace("Get message received: {}", msg.Topic());
  ASSIGN_OR_RETURN(kelo::PV pv, service_.ReadPV(Path(id)));
  return server_.PublishPV(StatusTopic(id), std::move(pv), kStatus);
}

void Adapter::ReadBack(std::string_view id) {
  auto pv = service_.ReadPV(Path(id));
  if (!pv) {
    kLog.Warning("Read back of {} failed: {}", Path(id), pv.error());
  } else if (const auto sent = server_.PublishPV(StatusTopic(id), std::move(*pv), kStatus); !sent) {
    kLog.Warning("Publish of {} failed: {}", StatusTopic(id), sent.error());
  }
}

std::string Adapter::Path(std::string_view id) const {
  return fmt::format("/{}/{}", collection_, id);
}

std::string Adapter::StatusTopic(std::string_view id) const {
  return fmt::format("{}/status/{}", collection_, id);
}

}  // namespace ostrel::mqtt
