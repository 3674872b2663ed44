/*
 * Checks the program's login entry: how its path is written into the Exec line, and how the entry
 * file is created, recognised and removed. The configuration folder is passed in, so a temporary
 * one takes the place of the user's. Being enabled is judged from the entry's content as well as
 * its presence.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugins/autostart.h"

namespace fs = std::filesystem;
namespace as = nysk::autostart;

namespace {

// Special characters are escaped twice, for the quoted argument and then for the string value: a$b
// becomes a\$b and then a\\$b, and one backslash ends up as four. A percent sign is doubled, as it
// would start a field code.
TEST(AutostartExec, QuotesAndEscapesAsDesktopEntriesRequire) {
  struct Case {
    const char* exe;
    const char* value;
  } cases[] = {
      {"/usr/bin/nysk", "/usr/bin/nysk"},
      {"/opt/my apps/nysk", "\"/opt/my apps/nysk\""},
      {"/opt/a$b/nysk", "\"/opt/a\\\\$b/nysk\""},
      {"/opt/q\"t/nysk", "\"/opt/q\\\\\"t/nysk\""},
      {"/opt/back\\slash/nysk", "\"/opt/back\\\\\\\\slash/nysk\""},
      {"/opt/100%/nysk", "/opt/100%%/nysk"},
  };
  for (const auto& c : cases) {
    auto v = as::exec_value(c.exe);
    ASSERT_TRUE(v.has_value()) << c.exe;
    EXPECT_EQ(*v, c.value) << c.exe;
  }
  EXPECT_FALSE(as::exec_value("/opt/new\nline").has_value());
  EXPECT_FALSE(as::exec_value("").has_value());
}

TEST(Autostart, EnableWritesTheEntryDisableRemovesIt) {
  char tmpl[] = "/tmp/nysk-autostart-XXXXXX";
  fs::path config = mkdtemp(tmpl);
  EXPECT_FALSE(as::is_enabled(config));
  ASSERT_TRUE(as::enable(config, "/usr/lib/nysk/nysk").has_value());
  const fs::path entry = config / "autostart" / "nysk.desktop";
  ASSERT_TRUE(fs::exists(entry));
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nExec=/usr/lib/nysk/nysk\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_TRUE(as::is_enabled(config));
  EXPECT_FALSE(fs::exists(entry.string() + ".part"));
  // Enabling twice keeps one entry.
  ASSERT_TRUE(as::enable(config, "/usr/lib/nysk/nysk").has_value());
  ASSERT_TRUE(as::disable(config).has_value());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(as::is_enabled(config));
  EXPECT_TRUE(as::disable(config).has_value());  // nothing to remove is fine
  // An entry switched off by the desktop's own settings counts as off.
  ASSERT_TRUE(as::enable(config, "/usr/bin/nysk").has_value());
  // Appending leaves the rest of the entry intact, so only this key can change the answer.
  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(as::is_enabled(config));
  fs::remove_all(config);
}

}  // namespace
