#pragma once
// Attachment bytes on disk: one plain file per id under <data>/attachments, and opened copies
// under <cache>/attachments-open.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"

namespace nysk {

// Opens a file with the user's default application.
using AttachmentLauncher = std::function<fw::Result<void>(const std::filesystem::path&)>;

// Where the commands work; the program passes the app's folders and the GIO launcher, tests their own.
struct AttachmentRoots {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  AttachmentLauncher launcher;
};

// ^[A-Za-z0-9_-]{1,64}$, byte by byte.
bool is_attachment_id(std::string_view id);

fw::Result<std::filesystem::path> attachments_dir(const AttachmentRoots& roots);
// Valid ids of plain files in the folder (links are none), in byte order.
fw::Result<std::vector<std::string>> list_attachment_ids(const AttachmentRoots& roots);

// The display name with folder parts, control characters and * " / : < > ? \ | removed;
// the id when nothing but white space is left.
std::string clean_attachment_name(std::string_view name, std::string_view id);
// Cuts `name` to at most `limit` bytes on a character boundary, keeping its extension where it fits.
std::string fit_file_name(std::string_view name, size_t limit);

// The commands over explicit folders.
fw::Result<fw::Reply> attachment_write(const AttachmentRoots& roots, const fw::Call& call);
fw::Result<fw::Reply> attachment_read(const AttachmentRoots& roots, const fw::Call& call);
fw::Result<fw::Reply> attachment_delete(const AttachmentRoots& roots, const fw::Call& call);
fw::Result<fw::Reply> attachment_list(const AttachmentRoots& roots, const fw::Call& call);
fw::Result<fw::Reply> attachment_clear(const AttachmentRoots& roots, const fw::Call& call);
fw::Result<fw::Reply> attachment_open(const AttachmentRoots& roots, const fw::Call& call);

// Command-table bodies: the app's data and cache folders and the GIO launcher.
fw::Result<fw::Reply> attachment_write(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> attachment_read(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> attachment_delete(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> attachment_list(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> attachment_clear(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> attachment_open(fw::Host& host, const fw::Call& call);

}  // namespace nysk
