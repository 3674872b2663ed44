#include "framework/bridge.h"

#include <libsoup/soup.h>

#include <cstring>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/bytes_stream.h"
#include "framework/downloads.h"
#include "framework/embedded.h"
#include "framework/open_uri.h"

namespace fw {

namespace {

constexpr size_t kMaxBody = 256u << 20;  // larger bodies are refused, not read
constexpr const char* kNoFileText = "a file answer was not asked for";

struct SchemeData {
  App* app;
};

Window* window_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view ? static_cast<Window*>(g_object_get_data(G_OBJECT(view), "nysk-window")) : nullptr;
}

// Hands `body` to WebKit without copying it: the stream's bytes own the moved container.
template <class Body>
void finish(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& mime, Body body,
            SoupMessageHeaders* extra) {
  auto* owned = new Body(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                       +[](gpointer p) { delete static_cast<Body*>(p); }, owned);
  gsize size = g_bytes_get_size(bytes);
  g_autoptr(GInputStream) stream = bytes_stream_new(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  if (!extra) extra = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(extra, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, extra);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

SoupMessageHeaders* cors_headers() {
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Access-Control-Allow-Origin", kAppOrigin);
  soup_message_headers_append(h, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(h, "Access-Control-Allow-Headers", "*");
  soup_message_headers_append(h, "Access-Control-Expose-Headers", "*");
  soup_message_headers_append(h, "Access-Control-Max-Age", "86400");
  soup_message_headers_append(h, "Cache-Control", "no-store");
  return h;
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  App* app = static_cast<SchemeData*>(data)->app;
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset = app->context().assets ? app->context().assets->resolve(path ? path : "") : std::nullopt;
  if (!asset) {
    g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, err);
    return;
  }
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Access-Control-Allow-Origin", kAppOrigin);
  if (asset->mime == "text/html") soup_message_headers_append(h, "Content-Security-Policy", app->context().csp.c_str());
  finish(request, 200, "OK", asset->mime, std::move(asset->bytes), h);
}

// Reads the whole body into one buffer sized from the announced length, so nothing is copied after.
template <class Buf>
Result<Buf> read_body(WebKitURISchemeRequest* request, size_t announced) {
  g_autoptr(GInputStream) in = webkit_uri_scheme_request_get_http_body(request);
  Buf body;
  if (!in) return body;
  // One byte past the announced length shows the end without another read.
  body.resize((announced ? std::min(announced, kMaxBody) : size_t(64 * 1024)) + 1);
  size_t used = 0;
  for (;;) {
    if (used == body.size()) {
      if (used > kMaxBody) return fail("request body too large");
      body.resize(std::min(body.size() * 2, kMaxBody + 1));
    }
    g_autoptr(GError) err = nullptr;
    gssize n = g_input_stream_read(in, body.data() + used, body.size() - used, nullptr, &err);
    if (n < 0) return fail(std::string("request body could not be read: ") + (err ? err->message : "?"));
    if (n == 0) break;
    used += size_t(n);
  }
  if (used > kMaxBody) return fail("request body too large");
  body.resize(used);
  return body;
}

// The call's raw bytes or JSON arguments, from the request body and its announced length.
Result<void> read_call_body(WebKitURISchemeRequest* request, Call& call) {
  size_t announced = std::strtoull(call.header("content-length").c_str(), nullptr, 10);
  if (is_raw_body(call)) {
    call.bytes = TRY(read_body<Bytes>(request, announced));
    return {};
  }
  return decode_body(call, TRY(read_body<std::string>(request, announced)));
}

// Byte answers to script-message calls wait here until their page fetches them (main thread only).
struct WaitingBytes {
  std::string window;
  Bytes bytes;
};
std::map<std::string, WaitingBytes>& waiting_bytes() {
  static std::map<std::string, WaitingBytes> waiting;
  return waiting;
}

void drop_waiting_bytes(const std::string& window) {
  auto& waiting = waiting_bytes();
  for (auto it = waiting.begin(); it != waiting.end();) it = it->second.window == window ? waiting.erase(it) : ++it;
}

void answer_waiting_bytes(WebKitURISchemeRequest* request, const IpcRequest& req, const std::string& token) {
  auto& waiting = waiting_bytes();
  auto it = waiting.find(token);
  if (it == waiting.end() || it->second.window != req.window) {
    finish(request, 400, "Bad Request", "text/plain; charset=utf-8", std::string("no answer waits under this token"),
           cors_headers());
    return;
  }
  Bytes bytes = std::move(it->second.bytes);
  waiting.erase(it);
  finish(request, 200, "OK", "application/octet-stream", std::move(bytes), cors_headers());
}

void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer data) {
  App* app = static_cast<SchemeData*>(data)->app;
  Window* window = window_of(request);
  IpcRequest req;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "";
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* page_uri = window ? webkit_web_view_get_uri(window->view()) : nullptr;
  req.page_uri = page_uri ? page_uri : "";
  req.window = window ? window->label() : "";
  if (SoupMessageHeaders* in_headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, in_headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string key = name;
      for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
      req.headers[key] = value;
    }
  }
  if (auto answer = screen_request(req, app->ipc_key())) {
    SoupMessageHeaders* h = cors_headers();
    if (answer->status == 405) soup_message_headers_append(h, "Allow", "POST, OPTIONS");
    finish(request, answer->status, answer->reason, "text/plain; charset=utf-8", std::move(answer->text), h);
    return;
  }
  if (auto token = req.headers.find("x-nysk-reply"); token != req.headers.end()) {
    answer_waiting_bytes(request, req, token->second);
    return;
  }
  Call call;
  call.name = command_from_ipc_uri(req.uri);
  call.window = req.window;
  call.headers = std::move(req.headers);
  if (auto filled = read_call_body(request, call); !filled) {
    finish(request, 400, "Bad Request", "text/plain; charset=utf-8", std::move(filled).error(), cors_headers());
    return;
  }
  g_object_ref(request);
  call.responder = std::make_shared<Responder>([request](Reply r) {
    switch (r.kind) {
      case Reply::Kind::Value:
        finish(request, 200, "OK", "application/json", r.value.dump(-1, ' ', false, Json::error_handler_t::replace),
               cors_headers());
        break;
      case Reply::Kind::Bytes:
        finish(request, 200, "OK", "application/octet-stream", std::move(r.bytes), cors_headers());
        break;
      case Reply::Kind::Error:
        finish(request, 500, "Command Failed", "text/plain; charset=utf-8", std::move(r.error), cors_headers());
        break;
      case Reply::Kind::File:  // only asked for on the file path
        finish(request, 500, "Command Failed", "text/plain; charset=utf-8", std::string(kNoFileText), cors_headers());
        break;
    }
    g_object_unref(request);
  });
  app->dispatch(call);
}

// ---- small commands: script messages with reply ----
// A page posts one string (see read_script_message); the answer is a string: JSON text, "!" and an error
// text, or "#" and a token under which the page fetches a byte answer from the scheme.

void return_text(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
  auto* owned = new std::string(std::move(text));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                       +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, value);
}

gboolean on_script_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  JSCContext* context = jsc_value_get_context(message);
  const char* page_uri = webkit_web_view_get_uri(window->view());
  ScriptCall posted;
  if (jsc_value_is_string(message)) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(message);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    posted = read_script_message(std::string_view(data ? data : "", size));
  }
  auto accepted = accept_script_call(posted, window->label(), page_uri ? page_uri : "", window->owner().ipc_key());
  if (!accepted) {
    return_text(reply, context, "!" + accepted.error());
    return TRUE;
  }
  Call call = std::move(*accepted);
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  call.responder = std::make_shared<Responder>([reply, context, label = window->label()](Reply r) {
    switch (r.kind) {
      case Reply::Kind::Value:
        return_text(reply, context, r.value.dump(-1, ' ', false, Json::error_handler_t::replace));
        break;
      case Reply::Kind::Bytes: {
        static uint64_t next = 0;
        std::string token = std::to_string(++next);
        waiting_bytes()[token] = {label, std::move(r.bytes)};
        return_text(reply, context, "#" + token);
        break;
      }
      case Reply::Kind::Error:
        return_text(reply, context, "!" + r.error);
        break;
      case Reply::Kind::File:
        return_text(reply, context, std::string("!") + kNoFileText);
        break;
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  window->owner().dispatch(call);
  return TRUE;
}

// The policy cannot tell a subframe from the top frame. A page without subframes can only be taking
// its top frame to about:blank, so that load is refused before anything is lost; with subframes it is
// let through, and a top frame that leaves anyway is caught in on_load_changed. The frames are counted
// in a world of our own, where the page cannot redefine what is read.
void decide_blank(WebKitWebView* view, WebKitPolicyDecision* decision) {
  g_object_ref(decision);
  webkit_web_view_evaluate_javascript(
      view, "window.frames.length", -1, "nysk-shell", nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        g_autoptr(WebKitPolicyDecision) decision = static_cast<WebKitPolicyDecision*>(data);
        auto* view = WEBKIT_WEB_VIEW(source);
        g_autoptr(JSCValue) frames = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
        if (frames && jsc_value_is_number(frames) && jsc_value_to_int32(frames) > 0) {
          webkit_policy_decision_use(decision);
          return;
        }
        auto* window = static_cast<Window*>(g_object_get_data(G_OBJECT(view), "nysk-window"));
        std::fprintf(stderr, "[bridge] %s: the top frame may not leave our origin for about:blank\n",
                     window ? window->label().c_str() : "?");
        webkit_policy_decision_ignore(decision);
      },
      decision);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(req);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_origin_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (uri == "about:blank" || uri.rfind("about:srcdoc", 0) == 0)) {
    decide_blank(view, decision);
    return TRUE;
  }
  if (is_page_download_uri(uri)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // Anything else never replaces our page; outside web, mail and phone links go to the default application.
  if (is_openable_address(uri) && webkit_navigation_action_is_user_gesture(action))
    if (auto opened = open_uri(uri); !opened)
      std::fprintf(stderr, "[opener] %s: %s\n", uri.c_str(), opened.error().c_str());
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A load of the top frame is seen here. One that would leave our origin is stopped before it
// replaces the page, and should it commit anyway (about:blank with subframes present passes the
// policy), the window's own page is loaded again.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<Window*>(g_object_get_data(G_OBJECT(view), "nysk-window"));
  if (window && event == WEBKIT_LOAD_COMMITTED) drop_waiting_bytes(window->label());
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || is_app_origin_uri(uri)) return;
  if (event == WEBKIT_LOAD_STARTED) {
    webkit_web_view_stop_loading(view);
  } else if (window && window->page_loaded()) {
    std::fprintf(stderr, "[bridge] %s left our origin for %s; loading its page again\n", window->label().c_str(), uri);
    window->load_page();
  }
}

// The parser itself keeps no deep stack; values nested past the limit are dropped as they are read,
// so nothing later (copies, dumps, destructors) ever walks a deep tree. Second: whether any was.
std::pair<Json, bool> parse_limited(std::string_view text) {
  bool too_deep = false;
  Json::parser_callback_t limit = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (!opens || depth < int(kMaxBodyDepth)) return true;
    too_deep = true;
    return false;
  };
  Json parsed = Json::parse(text, limit, false);
  return {std::move(parsed), too_deep};
}

// The first render node under `dri` ("/dev/dri/renderD128"), or "" when there is none.
std::string first_render_node(const std::string& dri) {
  if (g_autoptr(GDir) dir = g_dir_open(dri.c_str(), 0, nullptr))
    while (const char* name = g_dir_read_name(dir))
      if (g_str_has_prefix(name, "renderD")) return dri + "/" + name;
  return "";
}

}  // namespace

ScriptCall read_script_message(std::string_view text) {
  ScriptCall out;
  std::string_view key, body, headers;
  for (std::string_view* field : {&key, &body, &headers}) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    *field = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  out.key = key;
  out.body = body;
  out.cmd = text;
  if (headers.empty()) return out;
  auto [parsed, too_deep] = parse_limited(headers);
  if (too_deep || !parsed.is_object()) return out;
  for (auto& [name, value] : parsed.items()) out.headers[name] = value.is_string() ? value.get<std::string>() : value.dump();
  return out;
}

std::optional<ScreenAnswer> screen_request(const IpcRequest& req, const std::string& key) {
  if (req.method == "OPTIONS") return ScreenAnswer{204, "No Content", ""};
  if (req.method != "POST") return ScreenAnswer{405, "Method Not Allowed", "commands are POST requests"};
  auto origin = req.headers.find("origin");
  auto given = req.headers.find("x-nysk-key");
  if ((origin != req.headers.end() && origin->second != kAppOrigin) ||
      !caller_trusted(req.window, req.page_uri, key, given == req.headers.end() ? "" : given->second))
    return ScreenAnswer{403, "Forbidden", kStrangerText};
  if (command_from_ipc_uri(req.uri).empty()) return ScreenAnswer{400, "Bad Request", "malformed command address"};
  return std::nullopt;
}

bool caller_trusted(const std::string& window, const std::string& page_uri, const std::string& key,
                    const std::string& given) {
  // Only our own pages, on our own origin, holding this launch's key, may call.
  return !window.empty() && is_app_origin_uri(page_uri) && key_matches(key, given);
}

Result<Call> accept_script_call(const ScriptCall& message, const std::string& window, const std::string& page_uri,
                                const std::string& key) {
  if (!caller_trusted(window, page_uri, key, message.key)) return fail(kStrangerText);
  if (message.cmd.empty()) return fail("malformed command name");
  Call call;
  call.name = message.cmd;
  call.window = window;
  for (const auto& [name, value] : message.headers) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    call.headers[lower] = value;
  }
  // Script messages carry JSON only; bytes travel on the scheme.
  call.headers["content-type"] = "application/json";
  TRY(decode_body(call, message.body));
  return call;
}

bool is_raw_body(const Call& call) { return call.header("content-type").rfind("application/octet-stream", 0) == 0; }

Result<void> decode_body(Call& call, const std::string& body) {
  if (body.size() > kMaxBody) return fail("request body too large");
  if (is_raw_body(call)) {
    call.bytes = Bytes(body.begin(), body.end());
    return {};
  }
  if (body.empty()) {
    call.args = Json::object();
    return {};
  }
  auto [parsed, too_deep] = parse_limited(body);
  if (parsed.is_discarded()) return fail("command " + call.name + " has a malformed JSON body");
  if (too_deep)
    return fail("command " + call.name + " has a JSON body nested deeper than " + std::to_string(kMaxBodyDepth) +
                " levels");
  if (!parsed.is_object())
    return fail("invalid args for command `" + call.name + "`: " + describe_mismatch(parsed, "a map"));
  call.args = std::move(parsed);
  return {};
}

bool is_app_origin_uri(const std::string& uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.rfind(prefix, 0) == 0 || uri == kAppOrigin;
}

bool key_matches(const std::string& expected, const std::string& given) {
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

std::string command_from_ipc_uri(const std::string& uri) {
  const std::string prefix = "ipc://localhost/";
  if (uri.rfind(prefix, 0) != 0) return {};
  std::string rest = uri.substr(prefix.size());
  auto q = rest.find_first_of("?#");
  if (q != std::string::npos) rest.resize(q);
  g_autofree char* decoded = g_uri_unescape_string(rest.c_str(), nullptr);
  if (!decoded) return {};
  return decoded;
}

void register_schemes(App& app, WebKitWebContext* context) {
  static SchemeData data{&app};
  data.app = &app;
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"app", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(sec, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "app", on_app_scheme, &data, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_scheme, &data, nullptr);
}

void install_page_script(App& app, WebKitUserContentManager* content) {
  std::string source(resource_text("src/framework/internals.js"));
  auto fill = [&source](const std::string& marker, const std::string& value) {
    auto pos = source.find(marker);
    if (pos == std::string::npos) fatal("page script has no marker " + marker);
    source.replace(pos, marker.size(), value);
  };
  fill("__NYSK_LAUNCH_KEY__", app.ipc_key());
  fill("__NYSK_COMPOSITED__", page_acceleration_policy() == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER ? "0" : "1");
  const char* allow[] = {"app://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

WebKitHardwareAccelerationPolicy page_acceleration_policy() {
  const char* gpu = g_getenv("NYSK_GPU");
  if (gpu && std::strcmp(gpu, "on") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void prepare_page_rendering(WebKitHardwareAccelerationPolicy policy, const std::string& dri) {
  std::string render_node = first_render_node(dri);
  if (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
    // Without acceleration the DMA-BUF renderer only costs start-up time, and this process draws
    // no GL: GTK's GL set-up and WebKit's query of GL for the pages' render node would each load
    // the GL driver (Mesa's rasterizer with LLVM, some 24 MB). The node is named instead; with none,
    // a name that matches no device, as the query would find none.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", render_node.empty() ? "none" : render_node.c_str(), FALSE);
    return;
  }
  // Without a render node GL is a software rasterizer: painting the tiles through it costs far more
  // memory and time than painting them on the CPU and compositing them with GL.
  if (render_node.empty()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void connect_script_calls(Window& window) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.view());
  g_signal_connect(content, "script-message-with-reply-received::nysk", G_CALLBACK(on_script_call), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "nysk", nullptr);
}

void connect_navigation_rule(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
}

}  // namespace fw
