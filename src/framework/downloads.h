#pragma once
// Downloads a page starts are saved into the user's download folder, never over an existing file.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fw {

// The XDG download folder, else ~/Downloads.
std::filesystem::path download_folder();
// The suggested name without folder parts or control characters; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);
// `name` in `folder`, or "stem (1).ext", "stem (2).ext", ... for the first name not taken.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name);

// A navigation the page turns into a download: an object address ("blob:") of our own origin.
bool is_page_download_uri(std::string_view uri);

// Saves every download started in `context` as above.
void attach_downloads(WebKitWebContext* context);

}  // namespace fw
