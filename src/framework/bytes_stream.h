#pragma once

#include <gio/gio.h>

namespace fw {

// Async reads of a bytes stream answered within one another before one waits for the next main-loop
// turn: this bounds the stack.
inline constexpr int kStreamBatchReads = 64;

// A stream over `bytes` (referenced) whose async reads answer at once, in batches, instead of one read
// per main-loop turn: WebKit reads a scheme response 8 KB at a time, and a turn may come late, as
// while a view's first paint waits for its web process.
GInputStream* bytes_stream_new(GBytes* bytes);

}  // namespace fw
