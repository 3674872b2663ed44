#pragma once
// Moving the user's data out of a previous data folder into the current one, once, at start.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/result.h"

namespace nysk {

// Name of the previous data folder, beside the current one.
inline constexpr std::string_view kLegacyFolderName = "app.nysk.desktop";
inline constexpr const char* kMarkerName = ".migrated-from-legacy";
inline constexpr const char* kStagingName = ".migrating";
inline constexpr const char* kNoteName = "数据从哪儿来.txt";

struct MigrateOutcome {
  enum class Kind { NoLegacy, SamePath, AlreadyDone, NewerPresent, Migrated };
  Kind kind;
  size_t files = 0;  // Migrated: top-level entries moved
  std::string text() const;
  bool operator==(const MigrateOutcome&) const = default;
};

// The previous folder: the data folder's parent joined with `legacy_name`, or the data folder itself.
std::filesystem::path previous_folder(const std::filesystem::path& data_dir, std::string_view legacy_name);

fw::Result<MigrateOutcome> migrate_legacy_data(const std::filesystem::path& data_dir, std::string_view legacy_name);

// Copies a tree; links are copied as links, never followed.
fw::Result<void> copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination);
// Compares sizes entry by entry (a link by its own size).
fw::Result<void> verify_copied_tree(const std::filesystem::path& source, const std::filesystem::path& staging);
fw::Result<void> write_provenance_note(const std::filesystem::path& data_dir, const std::filesystem::path& previous);

using Notifier = std::function<void(const std::string& title, const std::string& body)>;

// The start-up step: decides, migrates, logs with "[migrate] " and notifies on failure.
// `data_root` is the per-user data folder (its lookup may fail).
std::optional<MigrateOutcome> run_legacy_migration(const fw::Result<std::filesystem::path>& data_root,
                                                   std::string_view identifier, std::string_view legacy_name,
                                                   const Notifier& notify);
// The same for the running program.
void run_legacy_migration(fw::App& app);

}  // namespace nysk
