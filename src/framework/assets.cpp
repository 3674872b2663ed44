/*
 * Turns a request path into the bytes and MIME type of an embedded entry. Candidate keys are tried
 * in order, and the first one found in the table is unpacked, if the table is compressed, and
 * typed by its ending. The provider only refers to the table, which must outlive it.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>

namespace fw {

namespace {

std::string normalise(std::string_view candidate) {
  std::string key(candidate);
  for (char& c : key)
    if (c == '\\') c = '/';
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

bool ends_with(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction would wrap for a tail longer than s.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::optional<std::string> AssetProvider::get(std::string_view key) const {
  const EmbeddedEntry* e = table_.find(key);
  if (!e) return std::nullopt;
  if (!table_.compressed) return std::string(reinterpret_cast<const char*>(e->data), e->size);
  std::string out(e->raw_size, '\0');
  // Holds the buffer's capacity going in and the bytes written coming out, so a short result is
  // caught too.
  size_t out_size = out.size();
  if (BrotliDecoderDecompress(e->size, e->data, &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != e->raw_size) {
    // A table built by our build cannot be corrupt; if it is, the program cannot serve itself.
    std::fprintf(stderr, "[assets] corrupt embedded entry %s\n", e->key);
    std::abort();
  }
  return out;
}

std::optional<Asset> AssetProvider::resolve(std::string_view request_path) const {
  std::string path(request_path);
  if (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (path.empty()) path = "index.html";
  // "/about" gives "/about", "/about.html", "/about/index.html" and "/index.html"; the last lets
  // an unknown path still get the front page.
  const std::string candidates[] = {normalise(path), normalise(path + ".html"), normalise(path + "/index.html"),
                                    normalise("index.html")};
  for (const auto& key : candidates) {
    // The type comes from the matched key, so "/about" served from "/about.html" is text/html.
    if (auto bytes = get(key)) return Asset{key, std::move(*bytes), mime_type_for(key)};
  }
  return std::nullopt;
}

std::string mime_type_for(std::string_view key) {
  struct Kind {
    const char* ext;
    const char* mime;
  };
  static const Kind kinds[] = {
      {".html", "text/html"},          {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},            {".svg", "image/svg+xml"},   {".png", "image/png"},
      {".woff2", "font/woff2"},        {".woff", "font/woff"},      {".json", "application/json"},
      {".ico", "image/vnd.microsoft.icon"}, {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  // The comparison is case-sensitive, and an unlisted ending falls through to the generic binary
  // type.
  for (const auto& k : kinds)
    if (ends_with(key, k.ext)) return k.mime;
  return "application/octet-stream";
}

}  // namespace fw
