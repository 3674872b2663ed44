/*
 * Serves JSON requests, one per line, from a Unix socket and runs them against the app's windows.
 * Each connection has a Conn that goes round a loop of read_next, on_line and handle. The next
 * line is read only after the current request is answered, so replies keep the order of requests
 * and one operation at a time holds the Conn. An "eval" leaves the loop and on_js_done resumes it;
 * the end of the stream frees the Conn.
 */
#include "framework/test_control.h"

#include <gio/gio.h>
#include <gdk/gdkx.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "framework/app.h"

namespace fw {

namespace {

// Owns one reference each to `conn` and `in`; `out` belongs to the connection and `app` is
// borrowed, so neither is released with it.
struct Conn {
  App* app;
  GSocketConnection* conn;
  GDataInputStream* in;
  GOutputStream* out;
};

void read_next(Conn* c);

// Top-frame loads started in a view, so a test can tell that a navigation it caused has happened.
constexpr const char* kLoadsStarted = "nysk-test-loads-started";

void count_loads(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED) return;
  // Absent data reads as a null pointer, hence 0, so a view needs no set-up before its first load.
  // The count is stored in the pointer itself.
  int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kLoadsStarted));
  g_object_set_data(G_OBJECT(view), kLoadsStarted, GINT_TO_POINTER(n + 1));
}

void write_line(Conn* c, const Json& reply) {
  // Compact output escapes line breaks inside strings, so the "\n" added here is the only one and
  // marks the end of the reply.
  std::string line = reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  g_output_stream_write_all(c->out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

Json window_state(Window& w) {
  auto [x, y] = w.outer_position_physical();
  auto [width, height] = w.outer_size_physical();
  // Null until the widget is realized, in which case "xid" is reported as null.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk()));
  return {{"label", w.label()},
          {"visible", w.is_visible()},
          {"mapped", gtk_widget_get_mapped(GTK_WIDGET(w.gtk()))},
          {"focused", w.is_focused()},
          {"above", w.is_always_on_top()},
          {"decorated", bool(gtk_window_get_decorated(w.gtk()))},
          {"resizable", bool(gtk_window_get_resizable(w.gtk()))},
          {"skipTaskbar", bool(gtk_window_get_skip_taskbar_hint(w.gtk()))},
          {"acceptFocus", bool(gtk_window_get_accept_focus(w.gtk()))},
          {"focusOnMap", bool(gtk_window_get_focus_on_map(w.gtk()))},
          {"xid", gdk ? Json(uint64_t(gdk_x11_window_get_xid(gdk))) : Json(nullptr)},
          {"x", x},
          {"y", y},
          {"width", width},
          {"height", height},
          {"uri", webkit_web_view_get_uri(w.view()) ? webkit_web_view_get_uri(w.view()) : ""},
          {"loading", bool(webkit_web_view_is_loading(w.view()))},
          {"loadsStarted", GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w.view()), kLoadsStarted))}};
}

void on_js_done(GObject* source, GAsyncResult* res, gpointer data) {
  auto* c = static_cast<Conn*>(data);
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &err);
  // No value means the script threw or its promise was rejected; the text of `err` goes to the
  // client.
  if (!value) {
    write_line(c, {{"ok", false}, {"error", err ? err->message : "script failed"}});
    if (err) g_error_free(err);
  } else {
    Json out = nullptr;
    // JSON has no undefined, so a script that returns nothing answers null.
    if (!jsc_value_is_undefined(value)) {
      char* text = jsc_value_to_json(value, 0);
      if (text) {
        out = Json::parse(text, nullptr, false);
        g_free(text);
      }
    }
    write_line(c, {{"ok", true}, {"value", out}});
    g_object_unref(value);
  }
  // Resumes the loop after success and failure alike; without it the connection would go silent
  // after one script.
  read_next(c);
}

void handle(Conn* c, const Json& req) {
  const std::string op = req.value("op", "");
  if (op == "eval") {
    Window* w = c->app->window(req.value("window", "main"));
    if (!w) {
      write_line(c, {{"ok", false}, {"error", "no such window"}});
      return read_next(c);
    }
    std::string body = req.value("js", "");
    // The text is the body of an async function: it may await, and it has to return its value.
    // "return 1 + 1" answers {"ok":true,"value":2}. `c` stays alive meanwhile because no read is
    // pending that could free it.
    webkit_web_view_call_async_javascript_function(w->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_js_done, c);
    return;  // answered in on_js_done
  }
  if (op == "windows") {
    Json list = Json::array();
    for (Window* w : c->app->windows()) list.push_back(window_state(*w));
    write_line(c, {{"ok", true}, {"value", list}});
  } else if (op == "load") {
    // Asks the view to load an address, as a link or a script would; the navigation rule decides.
    if (Window* w = c->app->window(req.value("window", "main")))
      webkit_web_view_load_uri(w->view(), req.value("uri", "").c_str());
    write_line(c, {{"ok", true}, {"value", nullptr}});
  } else if (op == "emit") {
    c->app->emit(req.value("event", ""), req.value("payload", Json()));
    write_line(c, {{"ok", true}, {"value", nullptr}});
  } else {
    write_line(c, {{"ok", false}, {"error", "unknown op"}});
  }
  read_next(c);
}

void on_line(GObject* source, GAsyncResult* res, gpointer data) {
  auto* c = static_cast<Conn*>(data);
  gsize len = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), res, &len, nullptr);
  // Null stands for the end of the stream or a read error. Nothing else is pending on `c` at this
  // point, so it can be freed.
  if (!line) {
    g_object_unref(c->in);
    g_object_unref(c->conn);
    delete c;
    return;
  }
  Json req = Json::parse(line, nullptr, false);
  g_free(line);
  // Parsing without exceptions marks bad text as discarded; the client gets an error and the
  // connection stays open.
  if (req.is_discarded()) {
    write_line(c, {{"ok", false}, {"error", "bad request"}});
    return read_next(c);
  }
  handle(c, req);
}

void read_next(Conn* c) { g_data_input_stream_read_line_async(c->in, G_PRIORITY_DEFAULT, nullptr, on_line, c); }

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  // The service drops its own reference after this handler, so the extra one keeps the connection
  // open.
  auto* c = new Conn{static_cast<App*>(data), G_SOCKET_CONNECTION(g_object_ref(connection)), nullptr, nullptr};
  c->in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  c->out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  read_next(c);
  return TRUE;
}

}  // namespace

void start_test_control(App& app) {
  const char* path = g_getenv("NYSK_TEST_CONTROL");
  if (!path || !*path) return;
  std::error_code ec;
  // A socket file left by an earlier run would make the bind fail; the error code lets a missing
  // file pass.
  std::filesystem::remove(path, ec);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* addr = g_unix_socket_address_new(path);
  // The socket file gets its mode when it is bound, so the mask has to be in place before that
  // call. It applies to the whole process and is put back right after, on failure too.
  mode_t old = umask(0077);  // only this user may connect
  GError* err = nullptr;
  bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service), addr, G_SOCKET_TYPE_STREAM,
                                          G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err);
  umask(old);
  g_object_unref(addr);
  if (!ok) {
    std::fprintf(stderr, "[test-control] cannot listen on %s: %s\n", path, err ? err->message : "?");
    if (err) g_error_free(err);
    return;
  }
  // Only windows that exist by now get counted, so this has to run after they are created.
  for (Window* w : app.windows()) g_signal_connect(w->view(), "load-changed", G_CALLBACK(count_loads), nullptr);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &app);
  g_socket_service_start(service);
  std::fprintf(stderr, "[test-control] listening\n");
}

}  // namespace fw
