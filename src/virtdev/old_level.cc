/*
 * Connects two write handlers through one shared value: the handler of LEVEL records what is
 * written unless it is 0, and that of OLD_LEVEL puts it back.
 */
#include "virtdev/old_level.h"

#include <memory>

namespace ostrel::virtdev {

namespace vdevices = ccu::itf::vdevices;

void KeepOldLevel(const vdevices::Paramset& dimmer, double initial,
                  const std::function<void(double)>& on_level) {
  auto& level = dimmer.Get<vdevices::FloatParameter>("LEVEL");
  const auto old_level = std::make_shared<double>(initial);
  level.OnSetValue([old_level, on_level](double written) {
    if (written != 0) {
      *old_level = written;
    }
    on_level(written);
    return true;
  });
  // The written flag is ignored: after levels 0.7 and 0, either value restores 0.7.
  dimmer.Get<vdevices::BoolParameter>("OLD_LEVEL").OnSetValue([&level, old_level, on_level](bool) {
    level.Set(*old_level);
    on_level(*old_level);
    return true;
  });
}

}  // namespace ostrel::virtdev
