// The scheme responses' stream: whole bodies through WebKit's read pattern, in few main-loop turns.
#include "framework/bytes_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Reads as WebKit reads a scheme response: 8 KB at a time, each read begun from the last one's callback.
struct Reader {
  GInputStream* stream;
  GCancellable* cancellable = nullptr;
  std::string got;
  char buffer[8192];
  bool done = false;
  std::string error;
  int active = 0, deepest = 0;

  void next() {
    g_input_stream_read_async(stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, cancellable, on_read, this);
  }
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Reader*>(data);
    r->deepest = std::max(r->deepest, ++r->active);
    GError* err = nullptr;
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &err);
    if (n < 0) {
      r->error = err->message;
      g_error_free(err);
      r->done = true;
    } else if (n == 0) {
      r->done = true;
    } else {
      r->got.append(r->buffer, size_t(n));
      r->next();
    }
    --r->active;
  }
};

std::string body_of(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 2654435761u) >> 24);
  return s;
}

TEST(BytesStream, BodiesArriveWholeInBoundedBatches) {
  const size_t batch = size_t(fw::kStreamBatchReads) * 8192;
  for (size_t size : {size_t(0), size_t(1), size_t(8192), batch - 8192, 3 * batch + 17}) {
    SCOPED_TRACE(size);
    std::string body = body_of(size);
    g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
    g_autoptr(GInputStream) stream = fw::bytes_stream_new(bytes);
    Reader r{stream};
    r.next();
    // A body within one batch is read before the main loop turns; a longer one takes a turn per batch.
    EXPECT_EQ(r.done, size < batch);
    int turns = 0;
    while (!r.done && turns < 10000) turns += g_main_context_iteration(nullptr, TRUE) ? 1 : 0;
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.got == body);
    // The reads within one another: a batch, and the read that began it on its turn.
    EXPECT_LE(r.deepest, fw::kStreamBatchReads + 1);
  }
}

TEST(BytesStream, CancelledReadAnswersTheCancellation) {
  std::string body = body_of(100000);
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  g_autoptr(GInputStream) stream = fw::bytes_stream_new(bytes);
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  Reader r{stream, cancellable};
  r.next();
  while (!r.done) g_main_context_iteration(nullptr, TRUE);
  EXPECT_NE(r.error, "");
  EXPECT_EQ(r.got, "");
}

}  // namespace
