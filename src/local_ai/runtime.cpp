/*
 * Runs the local model server as one child process and reports whether it is installed and alive.
 * The status, start and stop paths share one LocalAiState, and each takes its mutex before
 * touching the child fields. child_alive reaps a child that ended by itself, stop reaps one it
 * ends, and the ended flag keeps a reaped pid from being used again. start spawns under the lock
 * but waits for the health address without it, so stop can run meanwhile; the wait notices this by
 * comparing pids.
 */
#include "local_ai/runtime.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "network/http.h"

extern char** environ;

namespace nysk::local_ai {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following a link, so a dangling symlink counts as present. Any
// error counts as absent.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Non-blocking liveness of the held child; an ended child is reaped here, once.
bool child_alive(LocalAiState& state) {
  // The caller must hold state.lock, because the fields below are read and changed together.
  if (!state.child || state.child_ended) return false;
  int status = 0;
  pid_t r = waitpid(*state.child, &status, WNOHANG);
  if (r == 0) return true;
  // Both a reaped child (r is its pid) and a failed wait (r is -1) end here. A failed wait stores
  // status 0, which exit_text words as exit code 0.
  state.child_ended = true;
  state.child_status = r == *state.child ? status : 0;
  return false;
}

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "离线引擎已退出(退出码 " + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status)) return "离线引擎已退出(信号 " + std::to_string(WTERMSIG(status)) + ")";
  return "离线引擎已退出";
}

fw::Result<pid_t> spawn_server(const fs::path& program, const fs::path& model, const fs::path& workdir, int port) {
  std::string prog = program.string(), model_path = model.string(), port_text = std::to_string(port);
  std::vector<std::string> args = {prog,  "-m", model_path,   "--port",  port_text,   "--host",
                                   kHost, "-c", kContextSize, "--jinja", "--no-webui"};
  // argv borrows the buffers of args, so args must stay unchanged until posix_spawn returns. The
  // null pointer ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The runtime's shared libraries sit beside the program, as on the platform it comes from.
  std::vector<std::string> env;
  // The runtime folder goes first, so its libraries win over inherited ones: /d/runtime with an
  // inherited /opt/lib gives LD_LIBRARY_PATH=/d/runtime:/opt/lib. The inherited entry is merged
  // instead of copied, which keeps the name from appearing twice.
  std::string lib = "LD_LIBRARY_PATH=" + workdir.string();
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) == 0) {
      lib += ":" + std::string(*e + 16);
      continue;
    }
    env.emplace_back(*e);
  }
  env.push_back(lib);
  // Pointers are taken only after the last push_back, since a growing vector would move its
  // strings.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child gets /dev/null for stdin, stdout and stderr, so its output is discarded.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  // Group 0 makes the child leader of a new process group whose id is its own pid. stop relies on
  // this when it signals -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  // A spawned process inherits the caller's blocked signals; the empty mask keeps SIGTERM from
  // staying blocked in the server.
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  // Ignored signals stay ignored across exec, so these three are put back to their default action.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
  int rc = posix_spawn(&pid, prog.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fw::fail("启动离线引擎失败: " + std::string(std::strerror(rc)));
  return pid;
}

// Ours: still held and running. Ended: still held but exited, with its wait status filled in.
// Gone: the state was emptied or holds another pid.
enum class Poll { Ours, Ended, Gone };

// Whether the state still holds the child we started, and whether it lives.
Poll our_child(LocalAiState& state, pid_t pid, int& status) {
  std::lock_guard lock(state.lock);
  if (!state.child || *state.child != pid) return Poll::Gone;
  if (child_alive(state)) return Poll::Ours;
  status = state.child_status;
  return Poll::Ended;
}

}  // namespace

// The host is spelled out here apart from kHost, which the server is told to listen on; the two
// must change together.
std::string base_url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

fw::Result<fs::path> model_folder(const fs::path& data_dir) {
  // An empty path would otherwise turn into a relative local-ai folder in the current directory.
  if (data_dir.empty()) return fw::fail("取应用数据目录失败: 未知的数据目录");
  fs::path dir = data_dir / "local-ai";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fw::fail("建目录失败: " + ec.message());
  return dir;
}

// Creates the folder as a side effect. The ready flags test presence only, and running speaks of
// the process, not of whether it answers requests yet.
fw::Result<fw::Json> status(const fs::path& data_dir, LocalAiState& state) {
  fs::path dir = TRY(model_folder(data_dir));
  bool running;
  {
    std::lock_guard lock(state.lock);
    running = child_alive(state);
  }
  fw::Json out = fw::Json::object();
  out["runtime_ready"] = entry_exists(dir / "runtime" / kServerProgram);
  out["model_ready"] = entry_exists(dir / "model.gguf");
  out["running"] = running;
  out["base_url"] = base_url();
  return out;
}

fw::Result<std::string> start(const fs::path& data_dir, LocalAiState& state, const StartOptions& options) {
  fs::path dir = TRY(model_folder(data_dir));
  fs::path program = dir / "runtime" / kServerProgram, model = dir / "model.gguf";
  if (!entry_exists(program) || !entry_exists(model)) return fw::fail("离线组件尚未下载");
  const std::string address = base_url(options.port);
  pid_t pid;
  {
    std::lock_guard lock(state.lock);
    // A live child is answered for at once, without a health request. The lock is held from this
    // test until the pid is stored, so two concurrent starts cannot both spawn.
    if (child_alive(state)) return address;
    fs::path workdir = program.has_parent_path() ? program.parent_path() : dir;
    pid = TRY(spawn_server(program, model, workdir, options.port));
    state.child = pid;  // any earlier child was reaped by child_alive above
    state.child_ended = false;
    state.child_status = 0;
  }
  net::Request health;
  health.url = address + "/health";
  // The loopback request bypasses every proxy, which could not reach this machine's own server.
  health.proxy = net::ProxyDirect{};
  health.timeout_ms = options.request_timeout_ms;
  // With the defaults, 90 rounds of 500 ms sleep 45 s in total, and each request may add up to 2
  // s.
  for (int round = 0; round < options.rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.interval_ms));
    int exit_status = 0;
    Poll before = our_child(state, pid, exit_status);
    if (before == Poll::Ended) return fw::fail("启动离线引擎失败: " + exit_text(exit_status));
    if (before == Poll::Gone) break;
    // TRY leaves only when the client cannot be set up. A refused connection arrives in r.code and
    // is retried, as the server may still be loading.
    auto r = TRY(fw::prefixed("无法连接离线引擎: ", net::perform(health)));
    if (r.code != CURLE_OK || r.head.status < 200 || r.head.status > 299) continue;
    // Another program on the port does not count: only while our child lives.
    Poll after = our_child(state, pid, exit_status);
    if (after == Poll::Ours) return address;
    if (after == Poll::Ended) return fw::fail("启动离线引擎失败: " + exit_text(exit_status));
    break;
  }
  // Reached after the last round or when the child is Gone. After a plain timeout the child stays
  // held, so stop can still end it.
  return fw::fail("离线引擎启动超时");
}

void stop(LocalAiState& state) {
  std::lock_guard lock(state.lock);
  // The state is emptied first. An ended child is not signalled, since the system may have given
  // its pid to another process.
  std::optional<pid_t> child = std::exchange(state.child, std::nullopt);
  bool ended = std::exchange(state.child_ended, false);
  if (!child || ended) return;
  pid_t pid = *child;
  // While unreaped the pid still names our child and its group.
  kill(-pid, SIGTERM);
  // Grants about one second, 100 waits of 10 ms. A nonzero result means the child was reaped or
  // can no longer be waited for.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait reaps the child; it is repeated when a signal
  // interrupts it.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

fw::Result<fw::Reply> local_ai_status(fw::Host& host, const fw::Call& call) {
  return fw::Reply::ok(TRY(status(host.data_dir(), host.state<LocalAiState>())));
}

// Uses the default options and returns only once the server answers, fails or times out.
fw::Result<fw::Reply> local_ai_start(fw::Host& host, const fw::Call& call) {
  return fw::Reply::ok(TRY(start(host.data_dir(), host.state<LocalAiState>())));
}

fw::Result<fw::Reply> local_ai_stop(fw::Host& host, const fw::Call& call) {
  stop(host.state<LocalAiState>());
  return fw::Reply::ok(nullptr);
}

}  // namespace nysk::local_ai
