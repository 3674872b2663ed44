#pragma once
// The asset provider: resolves a page request to an entry of the embedded front end.
#include <optional>
#include <string>
#include <string_view>

#include "framework/embedded.h"

namespace fw {

struct Asset {
  std::string key;   // absolute path inside the front end, e.g. "/index.html"
  std::string bytes; // decompressed
  std::string mime;
};

class AssetProvider {
 public:
  explicit AssetProvider(const EmbeddedTable& table) : table_(table) {}

  // Decompressed bytes of an exact key, or nothing.
  std::optional<std::string> get(std::string_view key) const;
  // Request path -> entry: the path, path + ".html", path + "/index.html", then "index.html".
  std::optional<Asset> resolve(std::string_view request_path) const;
  size_t size() const { return table_.count; }
  const EmbeddedTable& table() const { return table_; }

 private:
  const EmbeddedTable& table_;
};

std::string mime_type_for(std::string_view key);

}  // namespace fw
