#include <gio/gio.h>
#include <unistd.h>

#include "framework/args.h"
#include "framework/open_uri.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

class OpenerPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "opener"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    fw::ArgReader args(call);
    if (cmd == "open_url") {
      std::string url = args.text("url");
      if (!args.ok()) return call.fail(args.error()), true;
      auto scope = app.context().permissions.global_scope.find("opener");
      if (scope == app.context().permissions.global_scope.end() || !fw::url_in_scope(url, scope->second))
        return call.fail("不允许打开这个地址: " + url), true;
      auto opened = fw::open_uri(url);
      return opened ? call.ok() : call.fail(opened.error()), true;
    }
    if (cmd == "reveal_item_in_dir") {
      std::string path = args.text("path");
      if (!args.ok()) return call.fail(args.error()), true;
      std::filesystem::path folder = std::filesystem::path(path).parent_path();
      if (folder.empty()) return call.fail("打开失败: no folder"), true;
      auto opened = fw::open_file(folder);
      return opened ? call.ok() : call.fail("打开失败: " + opened.error()), true;
    }
    return false;
  }
};

class ProcessPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "process"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    if (cmd == "restart") {
      call.ok();
      app.spawn([] {
        // Re-run this program in place of the current one.
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return;
        self[n] = 0;
        char* argv[] = {self, nullptr};
        execv(self, argv);
      });
      return true;
    }
    if (cmd == "exit") {
      fw::ArgReader args(call);
      auto code = args.opt_value("code");
      call.ok();
      app.exit(code && code->is_number_integer() ? code->get<int>() : 0);
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<fw::Plugin> opener() { return std::make_unique<OpenerPlugin>(); }
std::unique_ptr<fw::Plugin> process() { return std::make_unique<ProcessPlugin>(); }

}  // namespace nysk::plugins
