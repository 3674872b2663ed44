#include "lib/quit.h"

#include <chrono>
#include <thread>

namespace nysk {

void request_quit(fw::App& app) {
  app.emit("nysk://quit-requested", nullptr);
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    app.exit(0);
  }).detach();
}

}  // namespace nysk
