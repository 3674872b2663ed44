#include "framework/bridge.h"

#include <libsoup/soup.h>

#include <cstring>

#include "framework/app.h"
#include "framework/embedded.h"
#include "lib/downloads.h"

namespace fw {

namespace {

constexpr size_t kMaxBody = 256u << 20;  // larger bodies are refused, not read

struct SchemeData {
  App* app;
};

Window* window_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view ? static_cast<Window*>(g_object_get_data(G_OBJECT(view), "nysk-window")) : nullptr;
}

void finish(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& mime,
            std::string body, SoupMessageHeaders* extra) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  if (!extra) extra = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(extra, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, extra);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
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
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Access-Control-Allow-Origin", kAppOrigin);
  if (asset->mime == "text/html") soup_message_headers_append(h, "Content-Security-Policy", app->context().csp.c_str());
  finish(request, 200, "OK", asset->mime, std::move(asset->bytes), h);
}

std::optional<std::string> read_body(WebKitURISchemeRequest* request, std::string& error) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (!in) return body;
  char buf[64 * 1024];
  for (;;) {
    GError* err = nullptr;
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, &err);
    if (n < 0) {
      error = std::string("request body could not be read: ") + (err ? err->message : "?");
      if (err) g_error_free(err);
      g_object_unref(in);
      return std::nullopt;
    }
    if (n == 0) break;
    if (body.size() + size_t(n) > kMaxBody) {
      error = "request body too large";
      g_object_unref(in);
      return std::nullopt;
    }
    body.append(buf, size_t(n));
  }
  g_object_unref(in);
  return body;
}

void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer data) {
  App* app = static_cast<SchemeData*>(data)->app;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    finish(request, 204, "No Content", "text/plain", "", cors_headers());
    return;
  }
  Window* window = window_of(request);
  SoupMessageHeaders* in_headers = webkit_uri_scheme_request_get_http_headers(request);
  std::map<std::string, std::string> headers;
  if (in_headers) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, in_headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string key = name;
      for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
      headers[key] = value;
    }
  }
  // Only our own pages, on our own origin, holding this launch's key, may call.
  const char* page_uri = window ? webkit_web_view_get_uri(window->view()) : nullptr;
  auto origin = headers.find("origin");
  bool trusted = window && page_uri && is_app_origin_uri(page_uri) &&
                 (origin == headers.end() || origin->second == kAppOrigin) &&
                 key_matches(app->ipc_key(), headers.count("x-nysk-key") ? headers["x-nysk-key"] : "");
  if (!trusted) {
    finish(request, 403, "Forbidden", "text/plain; charset=utf-8", "caller is not one of this program's pages",
           cors_headers());
    return;
  }
  std::string name = command_from_ipc_uri(webkit_uri_scheme_request_get_uri(request));
  std::string error;
  std::optional<std::string> body = read_body(request, error);
  if (!body || name.empty()) {
    finish(request, 400, "Bad Request", "text/plain; charset=utf-8", name.empty() ? "malformed command address" : error,
           cors_headers());
    return;
  }
  Call call;
  call.name = name;
  call.window = window->label();
  call.headers = std::move(headers);
  if (auto bad = decode_body(call, *body)) {
    finish(request, 400, "Bad Request", "text/plain; charset=utf-8", *bad, cors_headers());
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
        finish(request, 200, "OK", "application/octet-stream", std::string(r.bytes.begin(), r.bytes.end()),
               cors_headers());
        break;
      case Reply::Kind::Error:
        finish(request, 500, "Command Failed", "text/plain; charset=utf-8", r.error, cors_headers());
        break;
    }
    g_object_unref(request);
  });
  app->dispatch(call);
}

void open_outside(const std::string& uri) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    std::fprintf(stderr, "[opener] cannot open %s: %s\n", uri.c_str(), err ? err->message : "?");
    if (err) g_error_free(err);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(req);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_origin_uri(uri) || uri == "about:blank" ||
                                                                uri.rfind("about:srcdoc", 0) == 0)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (nysk::is_page_download_uri(uri)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // Anything else never replaces our page; outside web, mail and phone links go to the default application.
  static const char* outside[] = {"http://", "https://", "mailto:", "tel:"};
  for (const char* prefix : outside)
    if (uri.rfind(prefix, 0) == 0 && webkit_navigation_action_is_user_gesture(action)) {
      open_outside(uri);
      break;
    }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

std::optional<std::string> decode_body(Call& call, const std::string& body) {
  if (body.size() > kMaxBody) return "request body too large";
  if (call.header("content-type").rfind("application/octet-stream", 0) == 0) {
    call.bytes = Bytes(body.begin(), body.end());
    return std::nullopt;
  }
  Json parsed = body.empty() ? Json::object() : Json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return "command " + call.name + " has a malformed JSON body";
  call.args = std::move(parsed);
  return std::nullopt;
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
  char* decoded = g_uri_unescape_string(rest.c_str(), nullptr);
  if (!decoded) return {};
  std::string name = decoded;
  g_free(decoded);
  return name;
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
  const std::string marker = "__NYSK_LAUNCH_KEY__";
  auto pos = source.find(marker);
  if (pos == std::string::npos) fatal("page script has no key marker");
  source.replace(pos, marker.size(), app.ipc_key());
  const char* allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

WebKitHardwareAccelerationPolicy page_acceleration_policy() {
  const char* gpu = g_getenv("NYSK_GPU");
  if (gpu && std::strcmp(gpu, "on") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void connect_navigation_rule(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
}

}  // namespace fw
