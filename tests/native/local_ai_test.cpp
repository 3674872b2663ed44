/*
 * Starts, queries and stops the offline engine, with a fake server program copied into a temporary
 * folder in place of the real one. Environment variables tell the fake how to answer health
 * checks, when to exit and where to log, and the log then shows how it was launched and how often.
 * The state object carries the child process from one call to the next, so the tests check it
 * together with the returned result.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "http_fixture.h"
#include "local_ai/runtime.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using support::read_file;
using support::write_file;

struct LocalAiRuntime : ::testing::Test {
  support::TempDir data;
  support::EnvGuard env;
  nysk::LocalAiState state;
  fs::path folder() { return data.path / "local-ai"; }
  fs::path log() { return data.path / "server.log"; }

  void install_fake() {
    fs::create_directories(folder() / "runtime");
    // Copying keeps the executable bit, which a file made with write_file would lack. The model
    // only has to exist; its four bytes are never a real model.
    fs::copy_file(fs::path(NYSK_BINARY_DIR) / "fake_llama_server", folder() / "runtime" / "llama-server");
    write_file(folder() / "model.gguf", "GGUF");
    env.set("FAKE_LLAMA_LOG", log().c_str());
  }
  // Short settings for the health poll: at 20 ms a round, the default 90 rounds come to about 1.8
  // seconds.
  nysk::local_ai::StartOptions quick(int rounds = 90) {
    nysk::local_ai::StartOptions o;
    o.port = support::free_port();
    o.interval_ms = 20;
    o.rounds = rounds;
    return o;
  }
  // Counts launches by the "args:" entries in the fake's log; the increment of p moves the search
  // past the last hit.
  int starts() {
    std::string text = read_file(log());
    int n = 0;
    for (size_t p = 0; (p = text.find("args:", p)) != std::string::npos; ++p) ++n;
    return n;
  }
  // Runs before the members are destroyed, so the child is stopped while its folder still exists,
  // even when a test ended early.
  void TearDown() override { nysk::local_ai::stop(state); }
};

TEST_F(LocalAiRuntime, StatusOfAnEmptyFolderCreatesIt) {
  auto s = nysk::local_ai::status(data.path, state);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->dump(),
            R"({"runtime_ready":false,"model_ready":false,"running":false,"base_url":"http://127.0.0.1:18081"})");
  EXPECT_TRUE(fs::is_directory(folder()));
}

TEST_F(LocalAiRuntime, OnlyTheModelIsNotEnoughToStart) {
  write_file(folder() / "model.gguf", "GGUF");
  auto s = nysk::local_ai::status(data.path, state);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["runtime_ready"], false);
  EXPECT_EQ((*s)["model_ready"], true);
  env.set("FAKE_LLAMA_LOG", log().c_str());
  auto r = nysk::local_ai::start(data.path, state, quick());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "离线组件尚未下载");
  EXPECT_FALSE(state.child);
}

TEST_F(LocalAiRuntime, StartsWaitsForHealthAndStops) {
  install_fake();
  env.set("FAKE_LLAMA_HEALTH_DELAY_MS", "300");
  auto options = quick();
  auto t0 = std::chrono::steady_clock::now();
  auto r = nysk::local_ai::start(data.path, state, options);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "http://127.0.0.1:" + std::to_string(options.port));
  // The clock was read before the launch, so a start that returned without waiting for the delayed
  // health answer would come in under 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));

  std::string text = read_file(log());
  std::string expected_args = "args: -m " + (folder() / "model.gguf").string() + " --port " +
                              std::to_string(options.port) + " --host 127.0.0.1 -c 4096 --jinja --no-webui\n";
  EXPECT_NE(text.find(expected_args), std::string::npos) << text;
  // The folder is resolved through links first, because a process sees its working directory as
  // the resolved path.
  EXPECT_NE(text.find("cwd: " + fs::canonical(folder() / "runtime").string() + "\n"), std::string::npos) << text;
  auto s = nysk::local_ai::status(data.path, state);
  EXPECT_EQ((*s)["running"], true);

  // A second start finds the child alive and answers at once, without a new process.
  auto again = nysk::local_ai::start(data.path, state, options);
  ASSERT_TRUE(again);
  EXPECT_EQ(starts(), 1);

  // Saved before stop clears the child. Signal 0 only probes, and it would still succeed for a
  // process that has exited but was not reaped; -1 proves that it was.
  pid_t pid = *state.child;
  nysk::local_ai::stop(state);
  EXPECT_FALSE(state.child);
  EXPECT_EQ(kill(pid, 0), -1);  // reaped, gone
  EXPECT_EQ((*nysk::local_ai::status(data.path, state))["running"], false);
  nysk::local_ai::stop(state);  // twice: nothing to do
  EXPECT_FALSE(state.child);
}

TEST_F(LocalAiRuntime, NoHealthAnswerTimesOutAndKeepsTheChild) {
  install_fake();
  env.set("FAKE_LLAMA_HEALTH", "never");
  // Five rounds are about 100 ms, enough to run into the timeout.
  auto options = quick(5);
  auto r = nysk::local_ai::start(data.path, state, options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "离线引擎启动超时");
  ASSERT_TRUE(state.child);
  EXPECT_EQ((*nysk::local_ai::status(data.path, state))["running"], true);
  EXPECT_TRUE(nysk::local_ai::start(data.path, state, options));  // alive: answered at once
  EXPECT_EQ(starts(), 1);
}

TEST_F(LocalAiRuntime, AChildThatExitsEndsThePollAndIsReplacedNextTime) {
  install_fake();
  env.set("FAKE_LLAMA_EXIT", "3");
  // 1000 rounds would take about 20 seconds; the poll has to notice the exit instead of waiting
  // them out. The exit code 3 must appear in the message.
  auto options = quick(1000);
  auto r = nysk::local_ai::start(data.path, state, options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "启动离线引擎失败: 离线引擎已退出(退出码 3)");
  EXPECT_EQ((*nysk::local_ai::status(data.path, state))["running"], false);

  env.set("FAKE_LLAMA_EXIT", nullptr);
  auto fresh = nysk::local_ai::start(data.path, state, options);
  ASSERT_TRUE(fresh) << fresh.error();
  // One launch for the child that exited and one for its replacement.
  EXPECT_EQ(starts(), 2);
}

TEST_F(LocalAiRuntime, AnotherProgramOnThePortDoesNotCount) {
  install_fake();
  env.set("FAKE_LLAMA_EXIT", "0");
  // Answers 200 to every path, health checks included, while the fake exits at once. A start that
  // trusted the port alone would report success.
  fixture::HttpServer other([](const fixture::HttpRequest&) { return fixture::HttpResponse{}; });
  ASSERT_TRUE(other.ok());
  auto options = quick(50);
  options.port = other.port();
  auto r = nysk::local_ai::start(data.path, state, options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "启动离线引擎失败: 离线引擎已退出(退出码 0)");
}

TEST_F(LocalAiRuntime, AStopDuringTheHealthWaitEndsTheStart) {
  install_fake();
  env.set("FAKE_LLAMA_HEALTH", "never");
  // Far more rounds than the test could wait for, so only the stop can end this start.
  auto options = quick(100000);
  fw::Result<std::string> r;
  std::thread starter([&] { r = nysk::local_ai::start(data.path, state, options); });
  // The other thread stores the child under state.lock, so it is read under the same lock, which
  // is released before each yield to let the start go on.
  for (;;) {  // until the child is stored
    {
      std::lock_guard lock(state.lock);
      if (state.child) break;
    }
    std::this_thread::yield();
  }
  nysk::local_ai::stop(state);
  starter.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "离线引擎启动超时");
  EXPECT_FALSE(state.child);
}

// Both files exist, so the check for missing components passes and the error comes from the launch
// itself; no child may be stored.
TEST_F(LocalAiRuntime, MissingProgramCannotStart) {
  fs::create_directories(folder() / "runtime");
  write_file(folder() / "runtime" / "llama-server", "not a program");  // no exec bit
  write_file(folder() / "model.gguf", "GGUF");
  auto r = nysk::local_ai::start(data.path, state, quick());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("启动离线引擎失败: ")) << r.error();
  EXPECT_FALSE(state.child);
}

}  // namespace
