// Loaded into the web process: gives our own top-level pages one function that moves command bytes
// through a file the shell opens and passes over, instead of through the command scheme.
//
//   __nyskFiles(key, cmd, body, headers, bytes, resolve, reject)
//
// The shell makes every check; this side only reads or writes the file it is handed.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr const char* kFunction = "__nyskFiles";

WebKitWebExtension* extension_ = nullptr;
std::string origin_;

// One page call waiting for the shell. Holds the page's callbacks (kept alive while it waits).
struct PageCall {
  guint64 page_id = 0;
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  WebKitUserMessage* message = nullptr;
  // The typed array or ArrayBuffer to write and its length in bytes when the page called.
  JSCValue* bytes = nullptr;
  gsize size = 0;

  ~PageCall() {
    g_clear_object(&resolve);
    g_clear_object(&reject);
    g_clear_object(&message);
    g_clear_object(&bytes);
  }
};

std::string error_text(int err) { return std::strerror(err); }

void settle(PageCall* call, JSCValue* callback, JSCValue* value) {
  g_autoptr(JSCValue) result = jsc_value_function_call(callback, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  delete call;
}

void resolve_with(PageCall* call, JSCValue* value) { settle(call, call->resolve, value); }

void reject_with(PageCall* call, const std::string& text) {
  g_autoptr(JSCValue) value = jsc_value_new_string(jsc_value_get_context(call->reject), text.c_str());
  settle(call, call->reject, value);
}

// The memory of a typed array or ArrayBuffer and its size in bytes; nullptr when the value is neither.
gpointer bytes_of(JSCValue* value, gsize& size) {
  size = 0;
  if (jsc_value_is_typed_array(value)) {
    size = jsc_value_typed_array_get_size(value);
    return jsc_value_typed_array_get_data(value, nullptr);
  }
  if (jsc_value_is_array_buffer(value)) return jsc_value_array_buffer_get_data(value, &size);
  return nullptr;
}

// Writes go one at a time, so two writes never share a partial file.
std::deque<PageCall*>& queued_writes() {
  static std::deque<PageCall*> queue;
  return queue;
}
bool writing_ = false;

void send(PageCall* call, WebKitUserMessage* message, GAsyncReadyCallback done);
void start_next_write();

void write_finished() {
  writing_ = false;
  start_next_write();
}

// Reads up to `size` bytes; answers the count read, or -1 with errno set.
gssize read_up_to(int fd, guint8* data, gsize size) {
  gsize used = 0;
  while (used < size) {
    ssize_t n = ::read(fd, data + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    used += gsize(n);
  }
  return gssize(used);
}

std::string write_all(int fd, const guint8* data, gsize size) {
  gsize done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_text(errno);
    }
    done += gsize(n);
  }
  return {};
}

// The shell's reply to a file handed over: its first descriptor, or -1.
int passed_fd(WebKitUserMessage* reply) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (!fds || g_unix_fd_list_get_length(fds) < 1) return -1;
  return g_unix_fd_list_get(fds, 0, nullptr);
}

// Answers that end a call: a JSON value or an error text.
bool settled_by(PageCall* call, WebKitUserMessage* reply) {
  const char* name = webkit_user_message_get_name(reply);
  GVariant* params = webkit_user_message_get_parameters(reply);
  const char* text = params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) ? nullptr : "";
  if (!text) g_variant_get(params, "(&s)", &text);
  if (g_strcmp0(name, "error") == 0) {
    reject_with(call, text);
    return true;
  }
  if (g_strcmp0(name, "value") == 0) {
    JSCContext* context = jsc_value_get_context(call->resolve);
    g_autoptr(JSCValue) value = *text ? jsc_value_new_from_json(context, text) : jsc_value_new_null(context);
    resolve_with(call, value);
    return true;
  }
  return false;
}

WebKitUserMessage* reply_of(GObject* source, GAsyncResult* result, std::string& error) {
  g_autoptr(GError) err = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &err);
  if (!reply) error = std::string("IPC failure: ") + (err ? err->message : "no reply");
  return reply;
}

void on_done_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  std::string error;
  g_autoptr(WebKitUserMessage) reply = reply_of(source, result, error);
  if (!reply) reject_with(call, error);
  else if (!settled_by(call, reply)) reject_with(call, "IPC failure: unexpected answer");
  write_finished();
}

void on_call_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  bool write = call->bytes != nullptr;
  std::string error;
  g_autoptr(WebKitUserMessage) reply = reply_of(source, result, error);
  if (!reply) {
    reject_with(call, error);
    if (write) write_finished();
    return;
  }
  if (settled_by(call, reply)) {
    if (write) write_finished();
    return;
  }
  const char* name = webkit_user_message_get_name(reply);
  GVariant* params = webkit_user_message_get_parameters(reply);
  int fd = passed_fd(reply);
  if (fd < 0 || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(t)")) ||
      g_strcmp0(name, write ? "write" : "read") != 0) {
    if (fd >= 0) ::close(fd);
    reject_with(call, "IPC failure: unexpected answer");
    if (write) write_finished();
    return;
  }
  guint64 number = 0;
  g_variant_get(params, "(t)", &number);
  if (!write) {
    // The bytes go straight into the page's buffer. The file is the attachment as it was opened
    // (writes replace it by rename), so its size is known; a shorter read is cut to what came.
    JSCContext* context = jsc_value_get_context(call->resolve);
    g_autoptr(JSCValue) array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, number);
    auto* data = static_cast<guint8*>(jsc_value_typed_array_get_data(array, nullptr));
    gssize got = read_up_to(fd, data, number);
    int err = errno;
    ::close(fd);
    if (got < 0) {
      reject_with(call, "读附件失败: " + error_text(err));
      return;
    }
    if (guint64(got) < number) {
      g_autoptr(JSCValue) cut = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, got);
      if (got) std::memcpy(jsc_value_typed_array_get_data(cut, nullptr), data, gsize(got));
      g_set_object(&array, cut);
    }
    g_autoptr(JSCValue) buffer = jsc_value_typed_array_get_buffer(array);
    resolve_with(call, buffer);
    return;
  }
  // The shell lands the file once told how much went in (or why nothing did). The page's memory is
  // looked up again now: a buffer detached or resized meanwhile is refused, never read out of bounds.
  gsize size = 0;
  const auto* memory = static_cast<const guint8*>(bytes_of(call->bytes, size));
  std::string failed = size == call->size ? write_all(fd, memory, size) : error_text(EINVAL);
  if (::close(fd) != 0 && failed.empty()) failed = error_text(errno);
  WebKitUserMessage* done = webkit_user_message_new(
      "done", g_variant_new("(tts)", number, guint64(failed.empty() ? call->size : 0), failed.c_str()));
  send(call, done, on_done_reply);
}

void send(PageCall* call, WebKitUserMessage* message, GAsyncReadyCallback done) {
  WebKitWebPage* page = webkit_web_extension_get_page(extension_, call->page_id);
  if (!page) {
    g_object_ref_sink(message);
    g_object_unref(message);
    bool write = call->bytes != nullptr;
    reject_with(call, "IPC failure: the page is gone");
    if (write) write_finished();
    return;
  }
  webkit_web_page_send_message_to_view(page, message, nullptr, done, call);
}

void start_next_write() {
  auto& queue = queued_writes();
  if (writing_ || queue.empty()) return;
  writing_ = true;
  PageCall* call = queue.front();
  queue.pop_front();
  WebKitUserMessage* message = call->message;
  call->message = nullptr;
  send(call, message, on_call_reply);
  g_object_unref(message);
}

std::string string_arg(GPtrArray* args, guint i) {
  if (i >= args->len) return {};
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, i));
  if (!jsc_value_is_string(value)) return {};
  g_autofree char* text = jsc_value_to_string(value);
  return text ? text : "";
}

GVariant* headers_arg(GPtrArray* args, guint i) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
  auto* headers = i < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, i)) : nullptr;
  if (headers && jsc_value_is_object(headers)) {
    g_auto(GStrv) names = jsc_value_object_enumerate_properties(headers);
    for (char** name = names; name && *name; ++name) {
      g_autoptr(JSCValue) value = jsc_value_object_get_property(headers, *name);
      g_autofree char* text = jsc_value_to_string(value);
      g_variant_builder_add(&builder, "{ss}", *name, text ? text : "");
    }
  }
  return g_variant_builder_end(&builder);
}

void page_function(GPtrArray* args, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  if (args->len < 7) {
    jsc_context_throw(context, "__nyskFiles takes seven arguments");
    return;
  }
  auto* resolve = static_cast<JSCValue*>(g_ptr_array_index(args, 5));
  auto* reject = static_cast<JSCValue*>(g_ptr_array_index(args, 6));
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) {
    jsc_context_throw(context, "__nyskFiles needs resolve and reject functions");
    return;
  }
  auto* call = new PageCall;
  call->page_id = *static_cast<guint64*>(data);
  call->resolve = JSC_VALUE(g_object_ref(resolve));
  call->reject = JSC_VALUE(g_object_ref(reject));
  auto* bytes = static_cast<JSCValue*>(g_ptr_array_index(args, 4));
  bool write = jsc_value_is_typed_array(bytes) || jsc_value_is_array_buffer(bytes);
  if (write) {
    bytes_of(bytes, call->size);
    call->bytes = JSC_VALUE(g_object_ref(bytes));
  }
  std::string key = string_arg(args, 0), cmd = string_arg(args, 1), body = string_arg(args, 2);
  WebKitUserMessage* message = webkit_user_message_new(
      "call", g_variant_new("(sss@a{ss})", key.c_str(), cmd.c_str(), body.c_str(), headers_arg(args, 3)));
  if (!write) {
    send(call, message, on_call_reply);
    return;
  }
  call->message = WEBKIT_USER_MESSAGE(g_object_ref_sink(message));
  queued_writes().push_back(call);
  start_next_write();
}

bool is_our_page(WebKitFrame* frame) {
  if (!webkit_frame_is_main_frame(frame)) return false;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || origin_.empty()) return false;
  std::string address = uri;
  return address == origin_ || address.rfind(origin_ + "/", 0) == 0;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!is_our_page(frame)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* page_id = g_new(guint64, 1);
  *page_id = webkit_web_page_get_id(page);
  g_autoptr(JSCValue) function = jsc_value_new_function_variadic(context, kFunction, G_CALLBACK(page_function),
                                                                 page_id, g_free, G_TYPE_NONE);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  // Configurable, so the page script can take it off the window.
  jsc_value_object_define_property_data(global, kFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              const GVariant* user_data) {
  extension_ = extension;
  auto* data = const_cast<GVariant*>(user_data);
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) origin_ = g_variant_get_string(data, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
