/*
 * Runs shell commands by name against a test host and compares each reply and its side effects
 * with what is expected. A call is built with fw::make_call, looked up in the command table and
 * sent through its route, and the reply comes back as a value instead of through the call's own
 * callback. The later tests leave the table aside and drive the argument reader and the responder
 * directly. Some commands read or write process-wide flags in nysk, so tests set those flags
 * before a call.
 */
#include <gtest/gtest.h>

#include "framework/args.h"
#include "lib/commands.h"
#include "lib/flags.h"
#include "test_host.h"

namespace {

// `got` tells a command that gave no reply from one that replied with a default value, since
// `reply` exists either way.
struct Answer {
  bool got = false;
  fw::Reply reply;
};

// Runs a command through its route (inline commands need no event loop here).
Answer run(const std::string& name, std::optional<fw::Json> args, std::optional<fw::Bytes> bytes = std::nullopt) {
  Answer answer;
  fw::Call call = fw::make_call(name, "main", std::move(args), [](fw::Reply) {});
  // make_call takes only JSON arguments, so a byte payload has to be put on the call before the
  // route runs.
  call.bytes = std::move(bytes);
  nysk_test::TestHost host;
  // An unknown name leaves `got` false instead of failing here, so a test that needs a reply has
  // to assert it.
  if (const fw::Route* e = nysk::find_command(name)) {
    std::optional<fw::Reply> reply = nysk_test::run_route(host, *e, call);
    answer.got = reply.has_value();
    if (reply) answer.reply = std::move(*reply);
  }
  return answer;
}

TEST(CommandTable, NamesAreExactAndCaseSensitive) {
  const char* known[] = {"set_mini_pos", "set_tray_care", "set_tray_today", "get_active_hotkey", "process_memory_mb",
                         "present_focus_mini", "set_focus_mini_pinned", "schedule_focus_toast", "cancel_focus_toast",
                         "claim_focus_toast", "notify_reminder_native", "local_ai_status", "local_ai_stop",
                         "local_ai_start", "local_ai_install", "attachment_write", "attachment_read",
                         "attachment_delete", "attachment_list", "attachment_clear", "attachment_open",
                         "check_native_update", "install_native_update"};
  for (const char* name : known) {
    const fw::Route* e = nysk::find_command(name);
    // The assertion ends the test on a null route, before the next line reads its name.
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->name, name);
  }
  // Near misses of real names: changed case in the first or last letter, a missing or added
  // character, a space on either side, a bare prefix and a plugin-style name. A lookup that
  // trimmed, folded case or matched prefixes would find one of them.
  const char* unknown[] = {"", "Set_mini_pos", "SET_MINI_POS", "set_mini_po", "set_mini_pos ", " set_mini_pos",
                           "set_mini_posx", "attachment", "notify_reminder_native_", "plugin:sql|load",
                           "install_native_updatE"};
  for (const char* name : unknown) EXPECT_EQ(nysk::find_command(name), nullptr) << name;
}

TEST(CommandTable, TaskCommandsAreTheFourSlowOnes) {
  for (const char* name : {"local_ai_start", "local_ai_install", "check_native_update", "install_native_update"})
    EXPECT_EQ(nysk::find_command(name)->dispatch, fw::Dispatch::Task) << name;
  // One quick command as a contrast, so a table that marked everything as Task would not pass.
  EXPECT_EQ(nysk::find_command("attachment_write")->dispatch, fw::Dispatch::Inline);
}

TEST(CommandBodies, SetMiniPosOnlyExactCenterCentres) {
  struct Case {
    const char* pos;
    bool centre;
  } cases[] = {{"center", true}, {"top", false}, {"Center", false}, {"", false}, {"center ", false}};
  for (const auto& c : cases) {
    // The flag starts as the opposite of the expected result, so a command that left it alone
    // would fail in every case. For "top" it starts true and has to become false.
    nysk::mini_pos_center = !c.centre;
    Answer a = run("set_mini_pos", fw::Json{{"pos", c.pos}});
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.reply.kind, fw::Reply::Kind::Value);
    // The command succeeds with a null value; its effect shows only in the flag.
    EXPECT_TRUE(a.reply.value.is_null());
    EXPECT_EQ(nysk::mini_pos_center.load(), c.centre) << c.pos;
  }
}

TEST(CommandBodies, ActiveHotkeyTexts) {
  // The index is the value stored in active_hotkey: 0 gives "Alt+Space", 1 gives "Ctrl+Alt+Space"
  // and 2 gives an empty text, which is still a string and not null.
  const char* texts[] = {"Alt+Space", "Ctrl+Alt+Space", ""};
  for (uint8_t i = 0; i < 3; ++i) {
    nysk::active_hotkey = i;
    Answer a = run("get_active_hotkey", fw::Json::object());
    ASSERT_EQ(a.reply.kind, fw::Reply::Kind::Value);
    ASSERT_TRUE(a.reply.value.is_string());
    EXPECT_EQ(a.reply.value.get<std::string>(), texts[i]);
  }
  // The flag outlives this test, so it goes back to 0 for whatever runs next in the process.
  nysk::active_hotkey = 0;
}

TEST(CommandBodies, ProcessMemoryIsWholeMebibytes) {
  Answer a = run("process_memory_mb", fw::Json::object());
  ASSERT_EQ(a.reply.kind, fw::Reply::Kind::Value);
  // A fractional JSON number would fail here even if it were positive.
  ASSERT_TRUE(a.reply.value.is_number_integer());
  EXPECT_GT(a.reply.value.get<int64_t>(), 0);
}

TEST(CommandBodies, LaterBodiesSayTheyAreNotAvailable) {
  nysk_test::TestHost host;
  fw::Call call = fw::make_call("attachment_open", "main", fw::Json::object(), [](fw::Reply) {});
  // not_available is called directly, without a route, and answer_of turns its result into the
  // reply a caller would get. The text must name the command that was asked for.
  fw::Reply reply = fw::answer_of(nysk::not_available(host, call));
  ASSERT_EQ(reply.kind, fw::Reply::Kind::Error);
  EXPECT_NE(reply.error.find("attachment_open"), std::string::npos);
}

// The argument decoder's error texts, as one table.
TEST(ArgReader, ErrorTexts) {
  // `args` without a value stands for a call that carried bytes instead of JSON.
  struct Case {
    const char* what;
    std::optional<fw::Json> args;
    std::string expected;
  };
  // Both reads run even when the first fails, and the error is looked at only at the end. With
  // text 5 and count -1 the expected error is about `text`, so the reader has to keep its first
  // failure. 4294967296 is one above the largest u32, 4294967295.
  auto read_care = [](const fw::Call& call) {
    fw::ArgReader r(call);
    r.opt_text("text");
    r.opt_u32("count");
    return r.ok() ? std::string() : r.error();
  };
  const Case cases[] = {
      {"count absent is fine", fw::Json{{"text", "x"}}, ""},
      {"count null is fine", fw::Json{{"text", nullptr}, {"count", nullptr}}, ""},
      {"negative", fw::Json{{"count", -1}},
       "invalid args `count` for command `set_tray_care`: invalid value: integer `-1`, expected u32"},
      {"fraction", fw::Json{{"count", 1.5}},
       "invalid args `count` for command `set_tray_care`: invalid type: floating point `1.5`, expected u32"},
      {"above range", fw::Json{{"count", 4294967296ull}},
       "invalid args `count` for command `set_tray_care`: invalid value: integer `4294967296`, expected u32"},
      {"string for number", fw::Json{{"count", "3"}},
       "invalid args `count` for command `set_tray_care`: invalid type: string \"3\", expected u32"},
      {"first failing key decides", fw::Json{{"text", 5}, {"count", -1}},
       "invalid args `text` for command `set_tray_care`: invalid type: integer `5`, expected a string"},
      {"bytes payload", std::nullopt,
       "command set_tray_care expected a value for key text but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    fw::Call call = fw::make_call("set_tray_care", "main", c.args, [](fw::Reply) {});
    EXPECT_EQ(read_care(call), c.expected) << c.what;
  }
  // From here on the keys are required: an absent key gets its own message, without the "invalid
  // args" form used for a wrong value.
  fw::Call missing = fw::make_call("set_mini_pos", "main", fw::Json::object(), [](fw::Reply) {});
  fw::ArgReader r(missing);
  r.text("pos");
  EXPECT_EQ(r.error(), "command set_mini_pos missing required key pos");
  // A null is accepted by the optional readers above, but for a required boolean it is a value of
  // the wrong type, not a missing key.
  fw::Call nulls = fw::make_call("present_focus_mini", "main", fw::Json{{"foreground", nullptr}}, [](fw::Reply) {});
  fw::ArgReader r2(nulls);
  r2.boolean("foreground");
  EXPECT_EQ(r2.error(),
            "invalid args `foreground` for command `present_focus_mini`: invalid type: null, expected a boolean");
  fw::Call wrong = fw::make_call("present_focus_mini", "main", fw::Json{{"foreground", "yes"}}, [](fw::Reply) {});
  fw::ArgReader r3(wrong);
  r3.boolean("foreground");
  EXPECT_EQ(r3.error(),
            "invalid args `foreground` for command `present_focus_mini`: invalid type: string \"yes\", expected a boolean");
}

TEST(ArgReader, ExtraKeysAreIgnoredAndListsAreChecked) {
  // `extra` is never read, and the reader still reports success.
  fw::Call call = fw::make_call("set_tray_today", "main", fw::Json{{"items", {"a", "b"}}, {"extra", 1}}, [](fw::Reply) {});
  fw::ArgReader r(call);
  EXPECT_EQ(r.text_list("items"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(r.ok());
  fw::Call bad = fw::make_call("set_tray_today", "main", fw::Json{{"items", {"a", 2}}}, [](fw::Reply) {});
  fw::ArgReader r2(bad);
  r2.text_list("items");
  // One bad element fails the whole list, and the message quotes that element (2) rather than the
  // list or its position.
  EXPECT_EQ(r2.error(), "invalid args `items` for command `set_tray_today`: invalid type: integer `2`, expected a string");
}

TEST(Responder, AnswersExactlyOnce) {
  int answers = 0;
  {
    // The inner scope destroys the call before the count is checked, so an extra answer given on
    // destruction would be counted too.
    fw::Call call = fw::make_call("x", "main", fw::Json::object(), [&](fw::Reply) { ++answers; });
    EXPECT_TRUE(call.responder->send(fw::Reply::ok()));
    // A second send is refused through its return value and does not reach the callback.
    EXPECT_FALSE(call.responder->send(fw::Reply::err("again")));
  }
  EXPECT_EQ(answers, 1);
  // A call dropped without an answer still reaches its callback, with an error text. The string is
  // declared outside the call's scope because the callback writes to it while the call is being
  // destroyed.
  std::string dropped;
  { fw::Call call = fw::make_call("x", "main", fw::Json::object(), [&](fw::Reply r) { dropped = r.error; }); }
  EXPECT_FALSE(dropped.empty());
}

}  // namespace
