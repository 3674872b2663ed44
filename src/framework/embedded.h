#pragma once
// Files compiled into the program by tools/embed.cpp: the front end (Brotli) and our own resources.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct EmbeddedEntry {
  const char* key;
  const unsigned char* data;
  size_t size;
  size_t raw_size;
};

struct EmbeddedTable {
  const EmbeddedEntry* entries;
  size_t count;
  bool compressed;

  const EmbeddedEntry* find(std::string_view key) const;
};

const EmbeddedTable& nysk_assets_table();
const EmbeddedTable& nysk_resources_table();

// The window icon drawn from the front end's SVG when the program was built: 32 x 32, 8-bit RGBA;
// empty when the build could not draw it.
std::basic_string_view<unsigned char> window_icon_rgba();

// Text of one of our own embedded resources (config JSON, page scripts); empty when absent.
std::string_view resource_text(std::string_view key);

}  // namespace fw
