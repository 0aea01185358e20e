#pragma once

#include "ccu/script/rega_dom.h"
#include "kelo/model/collection.h"
#include "kelo/model/service.h"

// The collections "room" and "function". They store nothing, but make their items from the latest
// exploration of `rega_dom`, with links to the channels that are in `tree`.
namespace ostrel::vmodel {

void NewRoomCol(kelo::model::ChangeableCollection& root, const ccu::script::ReGaDOM& rega_dom,
                const kelo::model::Service& tree);
void NewFunctionCol(kelo::model::ChangeableCollection& root, const ccu::script::ReGaDOM& rega_dom,
                    const kelo::model::Service& tree);

}  // namespace ostrel::vmodel
