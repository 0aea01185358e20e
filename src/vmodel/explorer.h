#pragma once

#include <chrono>

#include "ccu/script/client.h"
#include "kelo/model/collection.h"
#include "lib/conc/context.h"
#include "lib/conc/poller.h"
#include "vmodel/rega_items.h"

namespace ostrel::vmodel {

// Puts a collection into the root and keeps its items in line with a list of ReGaHss. Start and
// Stop belong to the owner's thread; Refresh is thread-safe.
template <typename Item>
class Explorer {
 public:
  Explorer(kelo::model::ChangeableCollection& root, const ccu::script::Client& client,
           conc::Clock::duration period = std::chrono::minutes(30));
  ~Explorer() { Stop(); }

  // Explores at once, then after every `period` and on request. A failure leaves the items alone.
  void Start();

  // Waits for a script under way, unless the client's context is cancelled.
  void Stop();

  void Refresh() { poller_.Refresh(); }

 private:
  void Explore();

  const ccu::script::Client& client_;
  const kelo::model::Handle<kelo::model::Domain> domain_;
  conc::Poller poller_;
};

using SysVarCol = Explorer<SysVar>;
using ProgramCol = Explorer<Program>;

extern template class Explorer<SysVar>;
extern template class Explorer<Program>;

}  // namespace ostrel::vmodel
