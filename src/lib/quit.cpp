#include "lib/quit.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "plugins/sql.h"

namespace nysk {

void QuitGate::open() {
  std::lock_guard lock(mu_);
  open_ = true;
  cv_.notify_all();
}

bool QuitGate::wait(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, deadline, [&] { return open_; });
}

void request_quit(fw::App& app, std::chrono::milliseconds deadline) {
  static std::atomic<bool> quitting{false};
  // The flag is never reset: the first request runs through to the exit.
  if (quitting.exchange(true)) return;
  auto gate = std::make_shared<QuitGate>();
  // Listens before emitting, so that an immediate answer is not missed; the shared gate outlives
  // this function.
  fw::App::ListenerId id = app.listen(kQuitReady, [gate](const fw::Json&) { gate->open(); });
  app.emit(kQuitRequested, nullptr);
  // The wait blocks, so it gets its own thread and the caller returns at once.
  std::thread([&app, gate, id, deadline] {
    // Returns true straight away if the gate was already opened.
    const bool ready = gate->wait(deadline);
    app.unlisten(id);
    if (!ready) std::fprintf(stderr, "[quit] pages did not answer in %lld ms, quitting anyway\n",
                             static_cast<long long>(deadline.count()));
    sql::close_all_databases(app);
    app.exit(0);
  }).detach();
}

}  // namespace nysk
