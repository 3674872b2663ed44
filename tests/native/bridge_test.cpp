// The bridge's gate: methods, callers and body shapes, before any command runs.
#include "framework/bridge.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/app.h"
#include "framework/page_files.h"
#include "test_support.h"

namespace {

// 32 characters long, the same as the wrong key of zeros used below, so that case differs in
// content and not in length.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// A request that passes every check. Each case changes one thing in a fresh copy, so a refusal can
// be put down to that change.
fw::IpcRequest trusted_post() {
  fw::IpcRequest r;
  r.method = "POST";
  r.uri = "ipc://localhost/get_active_hotkey";
  r.page_uri = "app://localhost/index.html";
  r.window = "main";
  r.headers = {{"origin", "app://localhost"}, {"x-nysk-key", kKey}};
  return r;
}

// The method is judged before the caller: GET without the key gives 405, not 403. A missing origin
// header is accepted while a different origin is refused, so the key and the page address still
// have to carry the check when no origin is sent.
TEST(BridgeScreen, MethodsCallersAndAddresses) {
  struct Case {
    const char* what;
    void (*change)(fw::IpcRequest&);
    int status;  // 0: the call goes on
  } cases[] = {
      {"a trusted POST", [](fw::IpcRequest&) {}, 0},
      {"a preflight", [](fw::IpcRequest& r) { r.method = "OPTIONS"; }, 204},
      {"GET", [](fw::IpcRequest& r) { r.method = "GET"; }, 405},
      {"PUT", [](fw::IpcRequest& r) { r.method = "PUT"; }, 405},
      {"DELETE", [](fw::IpcRequest& r) { r.method = "DELETE"; }, 405},
      {"HEAD", [](fw::IpcRequest& r) { r.method = "HEAD"; }, 405},
      {"lower-case post", [](fw::IpcRequest& r) { r.method = "post"; }, 405},
      {"no method", [](fw::IpcRequest& r) { r.method = ""; }, 405},
      {"GET without the key",
       [](fw::IpcRequest& r) {
         r.method = "GET";
         r.headers.erase("x-nysk-key");
       },
       405},
      {"no key", [](fw::IpcRequest& r) { r.headers.erase("x-nysk-key"); }, 403},
      {"a wrong key", [](fw::IpcRequest& r) { r.headers["x-nysk-key"] = std::string(32, '0'); }, 403},
      {"another origin", [](fw::IpcRequest& r) { r.headers["origin"] = "http://127.0.0.1:8000"; }, 403},
      {"no origin header", [](fw::IpcRequest& r) { r.headers.erase("origin"); }, 0},
      {"a page elsewhere", [](fw::IpcRequest& r) { r.page_uri = "about:blank"; }, 403},
      {"a view of no window", [](fw::IpcRequest& r) { r.window = ""; }, 403},
      {"a malformed address", [](fw::IpcRequest& r) { r.uri = "ipc://elsewhere/x"; }, 400},
      {"an empty name", [](fw::IpcRequest& r) { r.uri = "ipc://localhost/"; }, 400},
  };
  for (const auto& c : cases) {
    fw::IpcRequest r = trusted_post();
    c.change(r);
    auto answer = fw::screen_request(r, kKey);
    // An empty answer means the request may go on to its command, which the table writes as 0.
    EXPECT_EQ(answer ? answer->status : 0, c.status) << c.what;
  }
}

// Returns the refusal text, or an empty string when the body was accepted. The reply callback does
// nothing because decoding reports through its return value.
std::string decode_error(const std::string& body, const char* name = "set_mini_pos") {
  fw::Call call = fw::make_call(name, "main", std::nullopt, [](fw::Reply) {});
  // Marks the body as JSON; the header name is given in lower case, the form in which calls keep
  // their headers.
  call.headers["content-type"] = "application/json";
  return support::error_of(fw::decode_body(call, body));
}

// Builds depth openings, the inner text and as many closings: depth 2 with inner 1 gives [[1]].
std::string nested(size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "") {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// The outer object counts as the first level, so 63 arrays inside it make 64 and pass, while 64
// make 65 and fail. Depth is counted in keys the command does not use as well, but brackets inside
// a string are only text. A body that is both deep and cut off is reported as malformed, not as
// too deep.
TEST(BridgeBody, NestingPastTheLimitIsRefused) {
  const std::string too_deep = "command set_mini_pos has a JSON body nested deeper than 64 levels";
  struct Case {
    std::string what, body, error;
  } cases[] = {
      {"64 levels", "{\"pos\":" + nested(63) + "}", ""},
      {"65 levels", "{\"pos\":" + nested(64) + "}", too_deep},
      {"objects", "{\"pos\":" + nested(70, "{\"a\":", "}", "1") + "}", too_deep},
      {"deep in an ignored key", "{\"pos\":\"top\",\"junk\":" + nested(100000) + "}", too_deep},
      {"deep strings are text", "{\"pos\":\"" + std::string(100000, '[') + "\"}", ""},
      {"unbalanced and deep", "{\"pos\":" + std::string(100000, '['), "command set_mini_pos has a malformed JSON body"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.body), c.error) << c.what;
}

// An empty body counts as no arguments and is accepted, whereas an explicit null is refused. The
// error names the JSON type, and for numbers, booleans and strings also the value.
TEST(BridgeBody, OnlyAnObjectCarriesArguments) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"{}", ""},
      {"", ""},
      {"42", "invalid args for command `get_active_hotkey`: invalid type: integer `42`, expected a map"},
      {"null", "invalid args for command `get_active_hotkey`: invalid type: null, expected a map"},
      {"[]", "invalid args for command `get_active_hotkey`: invalid type: sequence, expected a map"},
      {"\"x\"", "invalid args for command `get_active_hotkey`: invalid type: string \"x\", expected a map"},
      {"true", "invalid args for command `get_active_hotkey`: invalid type: boolean `true`, expected a map"},
      {"1.5", "invalid args for command `get_active_hotkey`: invalid type: floating point `1.5`, expected a map"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.body, "get_active_hotkey"), c.error) << c.body;
}

}  // namespace

namespace {

// The script-message counterpart of trusted_post(). It carries the key, command and body only, as
// the window and page are passed separately.
fw::ScriptCall trusted_message() {
  fw::ScriptCall m;
  m.key = kKey;
  m.cmd = "set_mini_pos";
  m.body = "{\"pos\":\"top\"}";
  return m;
}

// Caller failures share one text, so the reply does not reveal which check failed. The key must
// match in full, hence the case with its last character removed, and the page's host must match in
// full too, hence localhost.evil.
TEST(BridgeScriptCall, CallersNamesAndBodies) {
  const std::string stranger = "caller is not one of this program's pages";
  struct Case {
    const char* what;
    void (*change)(fw::ScriptCall&, std::string& window, std::string& page);
    std::string error;
  } cases[] = {
      {"a trusted call", [](fw::ScriptCall&, std::string&, std::string&) {}, ""},
      {"no key", [](fw::ScriptCall& m, std::string&, std::string&) { m.key.clear(); }, stranger},
      {"a wrong key", [](fw::ScriptCall& m, std::string&, std::string&) { m.key = std::string(32, '0'); }, stranger},
      {"the key's prefix", [](fw::ScriptCall& m, std::string&, std::string&) { m.key.pop_back(); }, stranger},
      {"a page elsewhere", [](fw::ScriptCall&, std::string&, std::string& p) { p = "about:blank"; }, stranger},
      {"a look-alike origin", [](fw::ScriptCall&, std::string&, std::string& p) { p = "app://localhost.evil/"; },
       stranger},
      {"a view of no window", [](fw::ScriptCall&, std::string& w, std::string&) { w.clear(); }, stranger},
      {"no command", [](fw::ScriptCall& m, std::string&, std::string&) { m.cmd.clear(); }, "malformed command name"},
      {"no body", [](fw::ScriptCall& m, std::string&, std::string&) { m.body.clear(); }, ""},
      {"a deep body", [](fw::ScriptCall& m, std::string&, std::string&) { m.body = "{\"a\":" + nested(100) + "}"; },
       "command set_mini_pos has a JSON body nested deeper than 64 levels"},
      {"a body that is no map", [](fw::ScriptCall& m, std::string&, std::string&) { m.body = "[]"; },
       "invalid args for command `set_mini_pos`: invalid type: sequence, expected a map"},
      {"bytes claimed in a header",
       [](fw::ScriptCall& m, std::string&, std::string&) { m.headers["Content-Type"] = "application/octet-stream"; },
       ""},
  };
  // File calls from the web-process extension are screened the same way, and only they want a file answer.
  for (bool file_call : {false, true})
    for (const auto& c : cases) {
      // Built anew for each case, together with window and page, so a change cannot leak into the
      // next one.
      fw::ScriptCall m = trusted_message();
      std::string window = "mini", page = "app://localhost/index.html#/mini";
      c.change(m, window, page);
      auto accepted = file_call ? fw::accept_file_call(m, window, page, kKey) : fw::accept_script_call(m, window, page, kKey);
      EXPECT_EQ(support::error_of(accepted), c.error) << c.what;
      // Refused cases end here. The checks below apply to accepted calls, including those with a
      // cleared body or a misleading header.
      if (!accepted) continue;
      const fw::Call& call = *accepted;
      EXPECT_EQ(call.window, window) << c.what;
      // A script message is text, so a binary content type in its headers must not turn the body
      // into bytes.
      EXPECT_FALSE(call.bytes) << c.what;
      // A cleared body still gives an empty object, so commands can look up arguments without a
      // separate case for none.
      EXPECT_TRUE(call.args && call.args->is_object()) << c.what;
      EXPECT_EQ(call.file_wanted, file_call) << c.what;
    }
}

// Pages may write header names in any case, but commands look them up in lower case, as
// attachment_write does with x-id.
TEST(BridgeScriptCall, HeadersPassLowerCasedAndArgumentsWhole) {
  fw::ScriptCall m = trusted_message();
  m.cmd = "attachment_write";
  m.body = "{\"id\":\"a_1\",\"n\":[1,2]}";
  m.headers = {{"X-Id", "a_1"}, {"x-other", "v"}};
  auto accepted = fw::accept_script_call(m, "main", "app://localhost/", kKey);
  ASSERT_TRUE(accepted) << accepted.error();
  const fw::Call& call = *accepted;
  EXPECT_EQ(call.name, "attachment_write");
  EXPECT_EQ(call.header("x-id"), "a_1");
  EXPECT_EQ(call.header("x-other"), "v");
  EXPECT_EQ(*call.args, fw::Json::parse("{\"id\":\"a_1\",\"n\":[1,2]}"));
}

}  // namespace

namespace {

// The text is split at its first three line breaks into key, body, headers and name, so the name
// keeps any later break. Reading does not judge: missing parts stay empty, and unusable headers
// are dropped while the rest is kept.
TEST(BridgeScriptCall, MessageLinesAreKeyBodyHeadersAndName) {
  using Headers = std::map<std::string, std::string>;
  // The expected parts are listed as key, name, body and headers, which is not the order of the
  // lines in the message. A header value that is a number is turned into text, so 2 becomes "2".
  struct Case {
    const char* what;
    std::string text;
    fw::ScriptCall parts;
  } cases[] = {
      {"all parts", "k\n{\"a\":1}\n{\"X-Id\":\"a_1\",\"n\":2}\nattachment_write",
       {"k", "attachment_write", "{\"a\":1}", Headers{{"X-Id", "a_1"}, {"n", "2"}}}},
      {"no body, no headers", "k\n\n\nget_active_hotkey", {"k", "get_active_hotkey", "", {}}},
      {"the name takes the rest", "k\n{}\n\nodd\nname", {"k", "odd\nname", "{}", {}}},
      {"one word", "get_active_hotkey", {"get_active_hotkey", "", "", {}}},
      {"a short message", "k\n{}", {"k", "", "{}", {}}},
      {"headers that are no object", "k\n{}\n[1]\nx", {"k", "x", "{}", {}}},
      {"malformed headers", "k\n{}\n{\"a\":\nx", {"k", "x", "{}", {}}},
      {"deep headers", "k\n{}\n{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}\nx", {"k", "x", "{}", {}}},
  };
  for (const auto& c : cases) {
    fw::ScriptCall got = fw::read_script_message(c.text);
    EXPECT_EQ(got.key, c.parts.key) << c.what;
    EXPECT_EQ(got.cmd, c.parts.cmd) << c.what;
    EXPECT_EQ(got.body, c.parts.body) << c.what;
    EXPECT_EQ(got.headers, c.parts.headers) << c.what;
  }
}

}  // namespace

namespace {

// A write handed to one window's page can be finished from that window only, once.
TEST(BridgeFileCall, OpenWritesAnswerOnlyTheirWindow) {
  fw::OpenWrites writes;
  auto abandoned = std::make_shared<int>(0);
  auto answer = [&] {
    // The deleter of a shared_ptr runs when its last copy goes, even though the pointer is null.
    // Copies of the commit function share the token, so the counter rises once per answer.
    auto f = std::make_shared<fw::FileAnswer>();
    // Counts when the answer goes (dropping it abandons the write).
    f->commit = [token = std::shared_ptr<void>(nullptr, [abandoned](void*) { ++*abandoned; })](fw::Result<uint64_t>) {
      return fw::Result<fw::Reply>(fw::Reply::ok());
    };
    return f;
  };
  uint64_t a = writes.add("main", answer());
  uint64_t b = writes.add("mini", answer());
  EXPECT_NE(a, b);
  // A refused take must leave the write in place, because its own window takes it successfully two
  // lines further on.
  EXPECT_FALSE(writes.take(a, "mini")) << "another window's write";
  // The sum plus one is larger than either token, so it cannot match one of them.
  EXPECT_FALSE(writes.take(a + b + 1, "main")) << "no such token";
  EXPECT_TRUE(writes.take(a, "main"));
  EXPECT_FALSE(writes.take(a, "main")) << "taken once";
  // The taken answer was a temporary that ended with its check, so the first write now counts as
  // abandoned.
  EXPECT_EQ(*abandoned, 1);
  // No write of main is left to drop, so this shows that dropping one window's writes does not
  // reach another's.
  writes.drop("main");
  EXPECT_EQ(*abandoned, 1) << "mini's write stays when main's page goes";
  writes.drop("mini");
  EXPECT_EQ(*abandoned, 2);
  EXPECT_FALSE(writes.take(b, "mini"));
}

// The extension is found beside the program in the build tree, or under the installed library folder.
TEST(BridgeFileCall, ExtensionFolderInBuildTreeOrInstalled) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "nysk-webext-XXXXXX").string();
  fs::path base = ::mkdtemp(tmpl.data());
  // The planted file holds a single letter, so the lookup can go only by its place and name, not
  // by loading it.
  auto plant = [](const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "libnysk-webext.so") << "x";
  };
  // Asked before planting: the lookup has to report nothing when the library is absent, not a
  // folder that might hold it.
  EXPECT_FALSE(fw::page_extension_folder(base / "build" / "nysk"));
  plant(base / "build" / "webext");
  EXPECT_EQ(fw::page_extension_folder(base / "build" / "nysk"), base / "build" / "webext");
  fs::create_directories(base / "usr" / "bin");
  EXPECT_FALSE(fw::page_extension_folder(base / "usr" / "bin" / "nysk"));
  // The macro is a path relative to the program's folder. Normalising folds any parent steps,
  // which matters because paths are compared by their text and not by the folder they reach.
  fs::path installed = (base / "usr" / "bin" / NYSK_WEBEXT_FROM_BINDIR).lexically_normal();
  plant(installed);
  EXPECT_EQ(fw::page_extension_folder(base / "usr" / "bin" / "nysk"), installed);
  fs::remove_all(base);
}

}  // namespace
