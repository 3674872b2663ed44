/*
 * Moves closures onto the event-loop thread through GLib idle sources, comparing thread ids to
 * tell whether the caller is already there.
 */
#include "framework/main_loop.h"

#include <glib.h>

#include <thread>

namespace fw {

namespace {
std::thread::id g_main_thread;

gboolean run_closure(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}
}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

void post_to_main(std::function<void()> fn) {
  // The closure lives on the heap until its single run, after which run_closure frees it.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_closure, new std::function<void()>(std::move(fn)), nullptr);
}

void run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  post_to_main(std::move(fn));
}

}  // namespace fw
