/*
 * Saves page downloads by hooking WebKit's signals. Each started download gets handlers that
 * choose its destination and report its end. Choosing cleans the suggested name, finds a free one
 * and creates an empty file under it, which WebKit then overwrites. A failed download removes that
 * file if it is still empty.
 */
#include "framework/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "framework/app.h"
#include "framework/files.h"

namespace fw {

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a dangling symlink counts as taken too.
bool name_taken(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  fs::path folder = download_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "[download] cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    webkit_download_cancel(download);
    // TRUE marks the signal as handled, so no later handler picks a destination for the cancelled
    // download.
    return TRUE;
  }
  // The name is reserved by creating the file, so two downloads at once never pick the same one.
  std::string name = safe_download_name(suggested ? suggested : "");
  fs::path target;
  for (int tries = 0; tries < 100; ++tries) {
    target = unique_download_path(folder, name);
    // O_EXCL makes checking and creating one step. If something else takes the name after the
    // search, errno is EEXIST and the next round searches again; other errors cancel the download.
    // The descriptor closes at the end of the round, but the file stays.
    auto reserved = fw::Fd::open(target, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (reserved) break;
    if (errno != EEXIST) {
      std::fprintf(stderr, "[download] cannot create %s: %s\n", target.c_str(), reserved.error().c_str());
      webkit_download_cancel(download);
      return TRUE;
    }
  }
  g_autofree char* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);  // only over the empty file reserved above
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void on_finished(WebKitDownload* download, gpointer) {
  const char* dest = webkit_download_get_destination(download);
  std::fprintf(stderr, "[download] saved %s\n", dest ? dest : "");
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  std::fprintf(stderr, "[download] failed: %s\n", error && error->message ? error->message : "");
  // Give the reserved name back when nothing was written to it.
  if (const char* dest = webkit_download_get_destination(download)) {
    g_autofree char* path = g_filename_from_uri(dest, nullptr, nullptr);
    struct stat st {};
    // Only an empty regular file is removed, so partly written data stays on disk.
    if (path && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

fs::path download_folder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return dir;
  return fs::path(g_get_home_dir()) / "Downloads";
}

std::string safe_download_name(std::string_view suggested) {
  // Both separators count, whatever the platform: "C:\docs\a.txt" becomes "a.txt", and "docs/"
  // leaves nothing and ends as "download".
  size_t cut = suggested.find_last_of("/\\");
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  std::string out;
  for (char c : suggested)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  // "." and ".." would name the folder itself or its parent.
  if (out.empty() || out == "." || out == "..") return "download";
  return out;
}

fs::path unique_download_path(const fs::path& folder, const std::string& name) {
  fs::path first = folder / name;
  if (!name_taken(first)) return first;
  size_t dot = name.rfind('.');
  // A leading dot does not start an extension: ".profile" becomes ".profile (1)", while "a.tar.gz"
  // splits at its last dot into "a.tar (1).gz".
  bool has_ext = dot != std::string::npos && dot > 0;
  std::string stem = has_ext ? name.substr(0, dot) : name;
  std::string ext = has_ext ? name.substr(dot) : "";
  for (unsigned n = 1;; ++n) {
    fs::path p = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!name_taken(p)) return p;
  }
}

bool is_page_download_uri(std::string_view uri) {
  // The closing slash keeps out a longer origin that merely begins with ours.
  static const std::string prefix = std::string("blob:") + fw::kAppOrigin + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

void attach_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace fw
