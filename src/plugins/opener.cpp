/*
 * Opens web addresses and folders for a page, and restarts or ends the program. These are two
 * services, opener and process, each with its own route table and without state of its own.
 */
#include <gio/gio.h>
#include <unistd.h>

#include "framework/args.h"
#include "framework/open_uri.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

fw::Result<fw::Reply> open_url(fw::Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string url = args.text("url");
  TRY(args.checked());
  const auto& scopes = host.context().permissions.global_scope;
  auto scope = scopes.find("opener");
  // An address is opened only when the "opener" scope exists and covers it; with no such scope
  // configured, every address is refused.
  if (scope == scopes.end() || !fw::url_in_scope(url, scope->second)) return fw::fail("不允许打开这个地址: " + url);
  TRY(fw::open_uri(url));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> reveal_item_in_dir(fw::Host&, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string path = args.text("path");
  TRY(args.checked());
  // Opens the containing folder and does not select the item: /home/u/a.txt opens /home/u. A bare
  // name like a.txt has no parent part and is refused.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return fw::fail("打开失败: no folder");
  TRY(fw::prefixed("打开失败: ", fw::open_file(folder)));
  return fw::Reply::ok();
}

const fw::Route kOpenerRoutes[] = {
    {"open_url", fw::Dispatch::Inline, open_url},
    {"reveal_item_in_dir", fw::Dispatch::Inline, reveal_item_in_dir},
};

fw::Result<fw::Reply> restart(fw::Host& host, const fw::Call&) {
  host.spawn([] {
    // Re-run this program in place of the current one.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    char* argv[] = {self, nullptr};
    // execv returns only on failure, and the program then simply goes on running. The new image
    // gets just its own path as argument, so the options of the first launch are not carried over.
    execv(self, argv);
  });
  return fw::Reply::ok();
}

fw::Result<fw::Reply> exit_program(fw::Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  auto code = args.opt_value("code");
  // Only a whole number is taken as the exit code; a missing code, a text such as "3" or a
  // fraction ends the program with 0.
  host.exit(code && code->is_number_integer() ? code->get<int>() : 0);
  return fw::Reply::ok();
}

const fw::Route kProcessRoutes[] = {
    {"restart", fw::Dispatch::Inline, restart},
    {"exit", fw::Dispatch::Inline, exit_program},
};

}  // namespace

std::unique_ptr<fw::Plugin> opener() { return std::make_unique<fw::TablePlugin>("opener", kOpenerRoutes); }
std::unique_ptr<fw::Plugin> process() { return std::make_unique<fw::TablePlugin>("process", kProcessRoutes); }

}  // namespace nysk::plugins
