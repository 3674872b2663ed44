// One running instance per user session: a lock file plus a socket in the runtime folder.
// A second launch tells the first over the socket and ends.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "framework/files.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

// Both launches must come to the same folder, or they would not find each other's lock and socket.
// The temp folder stands in when GLib names no runtime folder.
std::filesystem::path runtime_folder() {
  const char* dir = g_get_user_runtime_dir();
  return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// Decides in init which role this launch has. The holder of the lock file listens on the socket
// and calls cb_ for each connection; a launch that does not get the lock connects once and ends
// the process. The lock, not the socket file, is what decides, because a socket file can outlive
// the program that made it.
class SingleInstance : public fw::Plugin {
 public:
  explicit SingleInstance(std::function<void(fw::App&)> cb) : cb_(std::move(cb)) {}
  std::string name() const override { return "single-instance"; }

  void init(fw::App& app) override {
    const std::string id = app.context().identifier;
    auto base = runtime_folder();
    auto lock_path = base / (id + ".lock");
    auto sock_path = base / (id + ".sock");
    auto lock = fw::Fd::open(lock_path, O_RDWR | O_CREAT, 0600);
    // LOCK_NB makes flock answer at once instead of waiting for the first instance to end. The
    // system drops the lock when its holder ends, even by a crash, so a leftover .lock file does
    // not block the next start.
    if (lock && ::flock(lock->get(), LOCK_EX | LOCK_NB) == 0) {
      // Moved into the member because closing the descriptor at the end of init would give up the
      // lock.
      lock_ = std::move(*lock);
      listen(app, sock_path);
      return;
    }
    // Another instance holds the lock: ask it to come forward, then end.
    GSocketClient* client = g_socket_client_new();
    GSocketAddress* addr = g_unix_socket_address_new(sock_path.c_str());
    GSocketConnection* conn =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(addr), nullptr, nullptr);
    if (conn) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
      // The connection itself is the signal; the other side does not read this text.
      g_output_stream_write_all(out, "show\n", 5, nullptr, nullptr, nullptr);
      g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
      g_object_unref(conn);
    } else {
      std::fprintf(stderr, "[single-instance] the running instance did not answer\n");
    }
    g_object_unref(addr);
    g_object_unref(client);
    // init does not return here, so nothing that would follow it at start-up runs in the second
    // launch, whether or not the first one answered.
    std::exit(0);
  }

 private:
  void listen(fw::App& app, const std::filesystem::path& sock_path) {
    std::error_code ec;
    // A socket file left by an earlier run would make the bind fail. Removing it is right only
    // because the lock is already held, so no running instance can be listening on it.
    std::filesystem::remove(sock_path, ec);
    service_ = g_socket_service_new();
    GSocketAddress* addr = g_unix_socket_address_new(sock_path.c_str());
    // The mask makes the socket file accessible to its owner alone from the moment it is created.
    // It applies to the whole process, so it is put back straight after the bind.
    mode_t old = umask(0077);
    GError* err = nullptr;
    bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), addr, G_SOCKET_TYPE_STREAM,
                                            G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err);
    umask(old);
    g_object_unref(addr);
    // Not fatal: this instance keeps the lock and runs on, but later launches cannot bring it
    // forward.
    if (!ok) {
      std::fprintf(stderr, "[single-instance] cannot listen: %s\n", err ? err->message : "?");
      if (err) g_error_free(err);
      return;
    }
    // Set before the signal is connected, because the handler dereferences it.
    app_ = &app;
    // The unary plus turns the captureless lambda into the plain function pointer GLib needs; the
    // object comes in as user data, so it must stay at this address while the service can still
    // emit.
    g_signal_connect(service_, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer self) -> gboolean {
                       auto* s = static_cast<SingleInstance*>(self);
                       // The second launch's arguments and folder are dropped unread.
                       s->cb_(*s->app_);
                       return FALSE;
                     }),
                     this);
    g_socket_service_start(service_);
  }

  std::function<void(fw::App&)> cb_;
  fw::App* app_ = nullptr;
  GSocketService* service_ = nullptr;
  fw::Fd lock_;  // held for the program's life
};

}  // namespace

std::unique_ptr<fw::Plugin> single_instance(std::function<void(fw::App&)> on_second_instance) {
  return std::make_unique<SingleInstance>(std::move(on_second_instance));
}

}  // namespace nysk::plugins
