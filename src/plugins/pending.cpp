#include "plugins/plugins.h"

namespace nysk::plugins {

PendingPlugin::PendingPlugin(std::string name)
    : name_(std::move(name)),
      unavailable_{"", fw::Dispatch::Inline, [service = name_](fw::Host&, const fw::Call& call) -> fw::Result<fw::Reply> {
                     return fw::fail(service + "." + call.name.substr(call.name.find('|') + 1) + " 在当前版本中暂不可用");
                   }} {}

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
