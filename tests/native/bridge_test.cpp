// The bridge's gate: methods, callers and body shapes, before any command runs.
#include "framework/bridge.h"

#include <gtest/gtest.h>

#include "framework/app.h"

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

fw::IpcRequest trusted_post() {
  fw::IpcRequest r;
  r.method = "POST";
  r.uri = "ipc://localhost/get_active_hotkey";
  r.page_uri = "app://localhost/index.html";
  r.window = "main";
  r.headers = {{"origin", "app://localhost"}, {"x-nysk-key", kKey}};
  return r;
}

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
    EXPECT_EQ(answer ? answer->status : 0, c.status) << c.what;
  }
}

std::string decode_error(const std::string& body, const char* name = "set_mini_pos") {
  fw::Call call = fw::make_call(name, "main", std::nullopt, [](fw::Reply) {});
  call.headers["content-type"] = "application/json";
  return fw::decode_body(call, body).value_or("");
}

std::string nested(size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "") {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (size_t i = 0; i < depth; ++i) s += close;
  return s;
}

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
