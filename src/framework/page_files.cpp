/*
 * Answers the messages that the web-process extension sends through a window's view. A "call" is
 * screened, made into a Call and dispatched to the window's owner, and its responder later turns
 * the Reply into a message holding text or an open file. A file with a commit step is parked in
 * one table shared by the windows, under a token that goes out with the descriptor. A later "done"
 * message with that token takes the entry out and runs the commit. A newly committed page or a
 * dead web process clears the window's parked writes.
 */
#include "framework/page_files.h"

#include <gio/gunixfdlist.h>

#include <cstdio>
#include <map>

#include "framework/app.h"
#include "framework/window.h"

namespace fw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtensionFile = "libnysk-webext.so";

WebKitUserMessage* text_message(const char* name, const std::string& text) {
  return webkit_user_message_new(name, g_variant_new("(s)", text.c_str()));
}

// The number travels beside the descriptor: the size for a read, the token for a write. If the
// descriptor cannot be duplicated, the result is nullptr with `error` filled, and the caller sends
// a text instead.
WebKitUserMessage* file_message(const char* name, guint64 number, const Fd& file, std::string& error) {
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  g_autoptr(GError) err = nullptr;
  if (g_unix_fd_list_append(fds, file.get(), &err) < 0) {  // a duplicate goes over
    error = err ? err->message : "?";
    return nullptr;
  }
  return webkit_user_message_new_with_fd_list(name, g_variant_new("(t)", number), fds);
}

OpenWrites& open_writes() {
  static OpenWrites writes;
  return writes;
}

void send_reply(WebKitUserMessage* message, Reply r, const std::string& window) {
  WebKitUserMessage* reply = nullptr;
  std::string error;
  switch (r.kind) {
    case Reply::Kind::Value:
      // Invalid UTF-8 is replaced here, as dump would otherwise throw and a GVariant string must
      // be valid UTF-8.
      reply = text_message("value", r.value.dump(-1, ' ', false, Json::error_handler_t::replace));
      break;
    case Reply::Kind::Error:
      reply = text_message("error", r.error);
      break;
    case Reply::Kind::Bytes:
      reply = text_message("error", "the command answered bytes, not a file");
      break;
    case Reply::Kind::File:
      // A file without a commit step is a read: nothing is parked and no "done" is expected for
      // it.
      if (!r.file->commit) {
        reply = file_message("read", r.file->size, r.file->file, error);
      } else {
        // The shell keeps no writable descriptor of its own once the page's process has one.
        Fd file = std::move(r.file->file);
        // Parked before the message is built, because the message has to carry the token.
        uint64_t token = open_writes().add(window, std::move(r.file));
        reply = file_message("write", token, file, error);
        if (!reply) open_writes().take(token, window);  // abandoned
      }
      // Reached with a null reply only when the descriptor could not be appended.
      if (!reply) reply = text_message("error", "IPC failure: " + error);
      break;
  }
  webkit_user_message_send_reply(message, reply);
}

void on_call(Window& window, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  // g_variant_get requires a matching type, so the shape is checked first: key, command, body,
  // then header pairs.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sssa{ss})"))) {
    webkit_user_message_send_reply(message, text_message("error", "malformed file call"));
    return;
  }
  ScriptCall script;
  const char *key, *cmd, *body;
  g_autoptr(GVariantIter) headers = nullptr;
  g_variant_get(params, "(&s&s&sa{ss})", &key, &cmd, &body, &headers);
  script.key = key;
  script.cmd = cmd;
  script.body = body;
  const char *name, *value;
  while (g_variant_iter_next(headers, "{&s&s}", &name, &value)) script.headers[name] = value;
  // Taken from the view rather than from the message; a view with nothing loaded gives null,
  // passed on as "".
  const char* page_uri = webkit_web_view_get_uri(window.view());
  auto accepted = accept_file_call(script, window.label(), page_uri ? page_uri : "", window.owner().ipc_key());
  if (!accepted) {
    webkit_user_message_send_reply(message, text_message("error", accepted.error()));
    return;
  }
  Call call = std::move(*accepted);
  // The answer may come after this handler has returned, so the message is kept by a reference
  // that the responder gives back once it has replied.
  g_object_ref(message);
  call.responder = std::make_shared<Responder>([message, label = window.label()](Reply r) {
    send_reply(message, std::move(r), label);
    g_object_unref(message);
  });
  window.owner().dispatch(call);
}

// Ends a write with its token, the bytes written and a failure text, where an empty text means
// success: (7, 4096, "") commits 4096, (7, 0, "disk full") commits an error.
void on_done(Window& window, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tts)"))) {
    webkit_user_message_send_reply(message, text_message("error", "malformed file call"));
    return;
  }
  guint64 token = 0, written = 0;
  const char* failed = nullptr;
  g_variant_get(params, "(tt&s)", &token, &written, &failed);
  // Taking removes the entry, so a second "done" for the same token gets the error below and the
  // commit runs once.
  std::shared_ptr<FileAnswer> file = open_writes().take(token, window.label());
  if (!file) {
    webkit_user_message_send_reply(message, text_message("error", "no write waits under this token"));
    return;
  }
  Result<uint64_t> outcome = *failed ? Result<uint64_t>(fail(failed)) : Result<uint64_t>(written);
  send_reply(message, answer_of(file->commit(outcome)), window.label());
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, "call") == 0) on_call(window, message);
  else if (g_strcmp0(name, "done") == 0) on_done(window, message);
  else webkit_user_message_send_reply(message, text_message("error", "unknown file call"));
  // TRUE tells WebKit the message is handled; unknown names count too, since they got an error
  // reply.
  return TRUE;
}

fs::path program_path() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  return exe ? fs::path(exe) : fs::path();
}

}  // namespace

// Tokens start at 1 and only rise, so a late "done" cannot hit a newer write.
uint64_t OpenWrites::add(std::string window, std::shared_ptr<FileAnswer> file) {
  open_[++next_] = {std::move(window), std::move(file)};
  return next_;
}

std::shared_ptr<FileAnswer> OpenWrites::take(uint64_t token, const std::string& window) {
  auto it = open_.find(token);
  if (it == open_.end() || it->second.first != window) return nullptr;
  std::shared_ptr<FileAnswer> file = std::move(it->second.second);
  open_.erase(it);
  return file;
}

void OpenWrites::drop(const std::string& window) {
  std::erase_if(open_, [&](const auto& entry) { return entry.second.first == window; });
}

Result<Call> accept_file_call(const ScriptCall& message, const std::string& window, const std::string& page_uri,
                              const std::string& key) {
  Call call = TRY(accept_script_call(message, window, page_uri, key));
  call.file_wanted = true;
  return call;
}

std::optional<fs::path> page_extension_folder(const fs::path& program) {
  fs::path bin = program.parent_path();
  for (const fs::path& folder : {bin / "webext", bin / NYSK_WEBEXT_FROM_BINDIR}) {
    // With an error code, a folder that does not exist reads as false instead of throwing.
    std::error_code ec;
    // Folds ".." by text alone, e.g. "/opt/a/bin/../lib" becomes "/opt/a/lib".
    if (fs::is_regular_file(folder / kExtensionFile, ec)) return folder.lexically_normal();
  }
  return std::nullopt;
}

void load_page_extension(WebKitWebContext* context) {
  auto folder = page_extension_folder(program_path());
  if (!folder) {
    std::fprintf(stderr, "[bridge] no %s found; attachment bytes take the command scheme\n", kExtensionFile);
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(kAppOrigin));
}

// The handlers keep a bare pointer to `window`, so it has to live as long as the view can emit
// signals.
void connect_file_calls(Window& window) {
  g_signal_connect(window.view(), "user-message-received", G_CALLBACK(on_user_message), &window);
  // A page that goes, or whose process dies, leaves no write open.
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // Committed is the moment the new page replaces the old one; a load that
                     // merely started may still fail and leave the old page with its writes.
                     if (event == WEBKIT_LOAD_COMMITTED) open_writes().drop(static_cast<Window*>(data)->label());
                   }),
                   &window);
  g_signal_connect(window.view(), "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     open_writes().drop(static_cast<Window*>(data)->label());
                   }),
                   &window);
}

}  // namespace fw
