/*
 * Serves a GBytes block as a GInputStream whose async reads usually call back before they return.
 * An async read runs the synchronous read, stores its result in a GTask and passes that task to
 * the callback, which collects the count through the finish function. Since a callback may start
 * the next read, calls nest; a per-thread depth count bounds the nesting and sends the read at the
 * limit through the main loop.
 */
#include "framework/bytes_stream.h"

#include <algorithm>
#include <cstring>

namespace fw {
namespace {

// Callbacks now nested on this thread's stack, shared by all streams read on it.
thread_local int g_depth = 0;

struct BytesStream {
  GInputStream parent;
  GBytes* bytes;
  gsize offset;
};

struct BytesStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(BytesStream, bytes_stream, G_TYPE_INPUT_STREAM)

BytesStream* self_of(gpointer p) { return G_TYPE_CHECK_INSTANCE_CAST(p, bytes_stream_get_type(), BytesStream); }

gssize bytes_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  BytesStream* s = self_of(stream);
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(g_bytes_get_data(s->bytes, &size));
  // `offset` never passes `size`, so the subtraction cannot wrap. For 20000 bytes read 8192 at a
  // time the counts are 8192, 8192, 3616 and then 0, the end of the stream.
  gsize n = std::min(count, size - s->offset);
  if (n) std::memcpy(buffer, data + s->offset, n);
  s->offset += n;
  return gssize(n);
}

// Answers within the call, unlike most GIO streams: the scheme's reader begins each read from the
// last one's callback and does nothing after it.
void bytes_stream_read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                             GAsyncReadyCallback callback, gpointer data) {
  // Depths 0 to 63 answer directly; at depth 64 GTask gets the callback and calls it from the main
  // loop.
  bool now = g_depth < kStreamBatchReads;
  // Answered now, or (deep in a batch) on a later turn from a fresh stack.
  GTask* task = g_task_new(stream, cancellable, now ? nullptr : callback, data);
  g_task_set_priority(task, priority);
  GError* error = nullptr;
  gssize n = bytes_stream_read(stream, buffer, count, cancellable, &error);
  if (n < 0)
    g_task_return_error(task, error);
  else
    g_task_return_int(task, n);
  if (now) {
    ++g_depth;
    callback(G_OBJECT(stream), G_ASYNC_RESULT(task), data);
    --g_depth;
  }
  g_object_unref(task);
}

gssize bytes_stream_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

void bytes_stream_finalize(GObject* object) {
  g_bytes_unref(self_of(object)->bytes);
  G_OBJECT_CLASS(bytes_stream_parent_class)->finalize(object);
}

void bytes_stream_class_init(BytesStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = bytes_stream_finalize;
  auto* in = G_INPUT_STREAM_CLASS(klass);
  in->read_fn = bytes_stream_read;
  in->read_async = bytes_stream_read_async;
  in->read_finish = bytes_stream_read_finish;
}

void bytes_stream_init(BytesStream*) {}

}  // namespace

GInputStream* bytes_stream_new(GBytes* bytes) {
  auto* s = self_of(g_object_new(bytes_stream_get_type(), nullptr));
  s->bytes = g_bytes_ref(bytes);
  return G_INPUT_STREAM(s);
}

}  // namespace fw
