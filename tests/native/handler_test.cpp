/*
 * Follows a command from its handler to its answer: errors leave a handler early through TRY, a
 * route turns the returned result into a reply, and a plugin finds the route in its own table.
 * Small digit and parity helpers exercise TRY by itself. The route tests then use hand-made
 * routes, and the last test calls real services through the same path. A test host stands in for
 * the application and records emitted events.
 */
#include <gtest/gtest.h>

#include "framework/handler.h"
#include "framework/plugin.h"
#include "plugins/plugins.h"
#include "test_host.h"

namespace {

// The error quotes the character, which lets the tests tell which operand failed.
fw::Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fw::fail(std::string("not a digit: ") + c);
  return c - '0';
}

// Adds two digits; `reached` shows whether the code after the TRYs ran.
fw::Result<int> add_digits(char a, char b, bool& reached) {
  // On an error TRY returns it from add_digits at once; otherwise it yields the digit. With 'x'
  // and 'y' the second parse never runs, so the error names x.
  int x = TRY(parse_digit(a));
  int y = TRY(parse_digit(b));
  reached = true;
  return x + y;
}

fw::Result<void> check_even(int n) {
  if (n % 2) return fw::fail("odd");
  return {};
}

fw::Result<std::string> describe_even(int n) {
  // TRY also works on a result without a value. The prefix is put before the error text only: 5
  // gives "偶数检查: odd", while 4 passes through to the line below.
  TRY(fw::prefixed("偶数检查: ", check_even(n)));
  return std::to_string(n) + " is even";
}

TEST(Try, PassesValuesOnAndReturnsTheFirstError) {
  struct Case {
    char a, b;
    bool ok;
    int sum;
    std::string error;
  } cases[] = {
      {'3', '4', true, 7, ""},
      {'x', '4', false, 0, "not a digit: x"},
      {'3', 'y', false, 0, "not a digit: y"},
      {'x', 'y', false, 0, "not a digit: x"},
  };
  for (const auto& c : cases) {
    // The flag starts false for each case, so a true left by an earlier success cannot hide an
    // early return.
    bool reached = false;
    auto r = add_digits(c.a, c.b, reached);
    EXPECT_EQ(r.has_value(), c.ok) << c.a << c.b;
    EXPECT_EQ(reached, c.ok) << c.a << c.b;
    if (c.ok) EXPECT_EQ(*r, c.sum);
    else EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(describe_even(4).value(), "4 is even");
  EXPECT_EQ(describe_even(5).error(), "偶数检查: odd");
}

// The callback drops its reply, because the tests using this read the answer from what run_route
// returns.
fw::Call call_named(std::string name, std::optional<fw::Json> args = fw::Json::object()) {
  return fw::make_call(std::move(name), "main", std::move(args), [](fw::Reply) {});
}

TEST(Routes, TheFrameworkAnswersWhatTheHandlerReturns) {
  nysk_test::TestHost host;
  const fw::Route ok{"ok", fw::Dispatch::Inline,
                     [](fw::Host&, const fw::Call&) -> fw::Result<fw::Reply> { return fw::Reply::ok(42); }};
  // The handler only returns a failure; the framework makes the error reply from it, with the text
  // unchanged.
  const fw::Route bad{"bad", fw::Dispatch::Inline,
                      [](fw::Host&, const fw::Call&) -> fw::Result<fw::Reply> { return fw::fail("坏了"); }};
  const fw::Route bytes{"bytes", fw::Dispatch::Inline,
                        [](fw::Host&, const fw::Call&) -> fw::Result<fw::Reply> { return fw::Reply::raw({1, 2}); }};
  auto a = nysk_test::run_route(host, ok, call_named("ok"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, fw::Reply::Kind::Value);
  EXPECT_EQ(a->value, 42);
  auto b = nysk_test::run_route(host, bad, call_named("bad"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kind, fw::Reply::Kind::Error);
  EXPECT_EQ(b->error, "坏了");
  auto c = nysk_test::run_route(host, bytes, call_named("bytes"));
  ASSERT_TRUE(c);
  // Raw bytes keep their own reply kind and are not turned into a JSON value.
  EXPECT_EQ(c->kind, fw::Reply::Kind::Bytes);
  EXPECT_EQ(c->bytes, (fw::Bytes{1, 2}));
}

TEST(Routes, TaskRoutesRunOnlyWhereTheQueuePutsThem) {
  nysk_test::TestHost host;
  int runs = 0;
  const fw::Route slow{"slow", fw::Dispatch::Task, [&runs](fw::Host&, const fw::Call&) -> fw::Result<fw::Reply> {
                         ++runs;
                         return fw::Reply::ok(runs);
                       }};
  std::optional<fw::Reply> answer;
  fw::Call call = fw::make_call("slow", "main", fw::Json::object(), [&](fw::Reply r) { answer = std::move(r); });
  std::vector<std::function<void()>> queued;
  // The last argument takes the place of the task queue. It stores the job, so the handler has not
  // run when run_route returns. The call, route and host remain in scope until the job is run
  // below.
  fw::run_route(host, slow, call, [&](std::function<void()> job) { queued.push_back(std::move(job)); });
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(answer);
  ASSERT_EQ(queued.size(), 1u);
  // Running the job calls the handler and sends the answer through the call's own callback, which
  // fills `answer`.
  queued[0]();
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, 1);
}

TEST(Routes, LookupIsByExactName) {
  // The handlers can be null because a lookup compares names and calls nothing. One name is the
  // beginning of the other, so a prefix match could return the wrong entry.
  const fw::Route table[] = {
      {"emit", fw::Dispatch::Inline, nullptr},
      {"emit_to", fw::Dispatch::Inline, nullptr},
  };
  // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
  EXPECT_EQ(fw::find_route(table, "emit"), &table[0]);
  EXPECT_EQ(fw::find_route(table, "emit_to"), &table[1]);
  for (const char* name : {"", "emi", "Emit", "emit ", "emit_t", "emit_too"}) EXPECT_EQ(fw::find_route(table, name), nullptr) << name;
}

// Runs "plugin:<service>|<command>" through the service's own table.
std::optional<fw::Reply> run_plugin(fw::Host& host, fw::Plugin& plugin, const std::string& command, fw::Json args) {
  const fw::Route* route = plugin.route(command);
  // No value means the service has no such command, which differs from a command that answered
  // with an error.
  if (!route) return std::nullopt;
  // The table is searched by the short name, but the call carries the full one, because argument
  // errors quote it, as in "plugin:event|emit".
  return nysk_test::run_route(host, *route, call_named("plugin:" + plugin.name() + "|" + command, std::move(args)));
}

TEST(PluginTables, ServicesAnswerFromTheirTables) {
  nysk_test::TestHost host;
  // Set before the services are asked, as both version answers below are built from it.
  host.ctx.version = "1.2.3";
  auto event = nysk::plugins::core_event();
  auto app = nysk::plugins::core_app();
  auto window = nysk::plugins::core_window();
  auto updater = nysk::plugins::updater();

  auto emitted = run_plugin(host, *event, "emit", {{"event", "nysk://x"}, {"payload", {{"n", 1}}}});
  ASSERT_TRUE(emitted);
  EXPECT_EQ(emitted->kind, fw::Reply::Kind::Value);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "nysk://x");
  EXPECT_EQ(host.events[0].second, (fw::Json{{"n", 1}}));
  auto missing = run_plugin(host, *event, "emit", fw::Json::object());
  EXPECT_EQ(missing->error, "command plugin:event|emit missing required key event");
  // The count is still 1: the refused call emitted nothing.
  EXPECT_EQ(host.events.size(), 1u);

  EXPECT_EQ(run_plugin(host, *app, "version", fw::Json::object())->value, "1.2.3");
  EXPECT_EQ(run_plugin(host, *app, "framework_version", fw::Json::object())->value, "nysk-webview 1.2.3");
  EXPECT_EQ(app->route("nope"), nullptr);
  EXPECT_EQ(event->route("nope"), nullptr);

  // Window commands name a window first; with none, that is the answer, known command or not.
  EXPECT_EQ(run_plugin(host, *window, "get_all_windows", fw::Json::object())->value, fw::Json::array());
  // Without a label the command applies to the window "main".
  EXPECT_EQ(run_plugin(host, *window, "show", fw::Json::object())->error, "window not found: main");
  EXPECT_EQ(run_plugin(host, *window, "minimize", {{"label", "mini"}})->error, "window not found: mini");
  // A label of the wrong type is reported as an argument error before any window is looked up.
  EXPECT_EQ(run_plugin(host, *window, "show", {{"label", 3}})->error,
            "invalid args `label` for command `plugin:window|show`: invalid type: integer `3`, expected a string");

  auto pending = run_plugin(host, *updater, "check", fw::Json::object());
  // A reply has to exist, so "check" is in the updater's table even though its answer is an error.
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->error, "updater.check 在当前版本中暂不可用");
}

}  // namespace
