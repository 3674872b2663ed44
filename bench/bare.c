/* Baseline for the benchmarks: a bare WebKitGTK program with three windows on a trivial page.
 * Prints "fcp_epoch_ms=<ms>" once the main page has painted, and with BARE_ROUNDTRIPS=N the mean
 * script-message round trip "roundtrip_us=<us>". */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Two nested animation frames let a first frame go out before the mark is set; timeOrigin plus
   startTime turns that mark into epoch milliseconds. One echo is awaited before timing starts, so
   first-call costs stay out of the mean. The pings then run one after another: 50 ms for n = 1000
   gives 50 * 1000 / 1000 = 50 us each. */
static const char *PAGE =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body><div id=root><p>bare page</p></div><script>"
    "async function report(){"
    " await new Promise(r=>requestAnimationFrame(()=>requestAnimationFrame(r))); performance.mark('first-frame');"
    " let e = performance.getEntriesByName('first-frame')[0];"
    " window.webkit.messageHandlers.bench.postMessage('fcp_epoch_ms=' + (performance.timeOrigin + e.startTime));"
    " const n = Number(new URLSearchParams(location.search).get('n') || 0);"
    " if (n > 0) { const h = window.webkit.messageHandlers.echo; await h.postMessage('x');"
    "   const t0 = performance.now(); for (let i = 0; i < n; i++) await h.postMessage('ping');"
    "   window.webkit.messageHandlers.bench.postMessage('roundtrip_us=' + ((performance.now()-t0)*1000/n)); }"
    "}"
    "if (location.hash === '') report();"
    "</script></body></html>";

/* The JSCValue belongs to the result and is not released here, while the string is ours to free.
   The flush makes each line reach a reader on a pipe at once, as the program stays in its main
   loop afterwards. */
static void on_bench(WebKitUserContentManager *m, WebKitJavascriptResult *r, gpointer d) {
  JSCValue *v = webkit_javascript_result_get_js_value(r);
  char *s = jsc_value_to_string(v);
  printf("%s\n", s);
  fflush(stdout);
  g_free(s);
}

/* The answer is built in the context of the incoming value. TRUE tells WebKit that the message has
   been handled. */
static gboolean on_echo(WebKitUserContentManager *m, JSCValue *value, WebKitScriptMessageReply *reply, gpointer d) {
  JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

/* Each URI of the scheme gets the same page; the path is not looked at. The stream borrows PAGE,
   which is static, so it needs no free function. */
static void on_scheme(WebKitURISchemeRequest *req, gpointer d) {
  GInputStream *s = g_memory_input_stream_new_from_data(PAGE, strlen(PAGE), NULL);
  webkit_uri_scheme_request_finish(req, s, strlen(PAGE), "text/html");
  g_object_unref(s);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext *ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(ctx, "bare", on_scheme, NULL, NULL);
  WebKitUserContentManager *ucm = webkit_user_content_manager_new();
  /* Each signal is connected before its handler is registered, so no message can arrive with
     nobody listening. */
  g_signal_connect(ucm, "script-message-received::bench", G_CALLBACK(on_bench), NULL);
  webkit_user_content_manager_register_script_message_handler(ucm, "bench");
  g_signal_connect(ucm, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "echo", NULL);
  WebKitSettings *settings = webkit_settings_new();
  const char *gpu = g_getenv("NYSK_GPU");
  webkit_settings_set_hardware_acceleration_policy(settings, gpu && !strcmp(gpu, "on")
      ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const char *n = g_getenv("BARE_ROUNDTRIPS");
  char main_uri[64];
  /* The prefix takes 20 characters, which leaves room for 43 more before snprintf cuts the text.
     Without the variable the page sees n=0 and skips the round trips. */
  snprintf(main_uri, sizeof main_uri, "bare://localhost/?n=%s", n ? n : "0");
  /* The second and third addresses carry a fragment, so location.hash is not empty there and only
     the first page reports. */
  const char *uris[] = {main_uri, "bare://localhost/#/mini", "bare://localhost/#/focus-mini"};
  const int sizes[][2] = {{1500, 760}, {656, 400}, {316, 96}};
  WebKitWebView *first = NULL;
  for (int i = 0; i < 3; i++) {
    /* The first view brings in the context; the later ones take it over from that view through
       "related-view" and share its web process. */
    WebKitWebView *view = first
        ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager", ucm,
                                       "settings", settings, NULL))
        : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                       "settings", settings, NULL));
    if (!first) first = view;
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), sizes[i][0], sizes[i][1]);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, uris[i]);
    gtk_widget_show(GTK_WIDGET(view));
    /* Only the main window appears on screen. The other two are realized, which creates their
       native windows without mapping them. */
    if (i == 0) gtk_widget_show(win);
    else gtk_widget_realize(win);
  }
  gtk_main();
  return 0;
}
