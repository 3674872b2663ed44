#include "plugins/plugins.h"

namespace nysk::plugins {

bool PendingPlugin::handle(fw::App&, const std::string& command, const fw::Call& call) {
  call.fail(name_ + "." + command + " 在当前版本中暂不可用");
  return true;
}

std::unique_ptr<fw::Plugin> updater() { return std::make_unique<PendingPlugin>("updater"); }

namespace {
// Our own reminder service: registered by name; on the desktop it serves no command.
class NyskNotify : public fw::Plugin {
 public:
  std::string name() const override { return "nysk-notify"; }
};
}  // namespace

std::unique_ptr<fw::Plugin> nysk_notify() { return std::make_unique<NyskNotify>(); }

}  // namespace nysk::plugins
