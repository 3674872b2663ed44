/*
 * Checks how the nysk link scheme is registered with the desktop: first the pure text edit of the
 * default-applications list, then the files that registration writes. The text edit takes the old
 * list and returns the new one, so it is tested without a disk. The registration test works in a
 * temporary folder and reads back both the desktop entry and the list.
 */
#include "plugins/deep_link.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DeepLink, DefaultHandlerIsAddedOnceAndNeverReplacesTheUsersChoice) {
  using nysk::deep_link::with_default_handler;
  const std::string mime = "x-scheme-handler/nysk", entry = "nysk-url-handler.desktop";
  struct Case {
    const char* what;
    std::string list, expected;
  } cases[] = {
      {"no file", "", "[Default Applications]\nx-scheme-handler/nysk=nysk-url-handler.desktop\n"},
      {"other sections", "[Added Associations]\ntext/plain=gedit.desktop\n",
       "[Added Associations]\ntext/plain=gedit.desktop\n[Default Applications]\n"
       "x-scheme-handler/nysk=nysk-url-handler.desktop\n"},
      {"section followed by another", "[Default Applications]\ntext/html=firefox.desktop\n[Added Associations]\n",
       "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/nysk=nysk-url-handler.desktop\n"
       "[Added Associations]\n"},
      {"user chose another", "[Default Applications]\nx-scheme-handler/nysk=other.desktop\n",
       "[Default Applications]\nx-scheme-handler/nysk=other.desktop\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_default_handler(c.list, mime, entry), c.expected) << c.what;
    // Feeding the result back in must change nothing, including where the user's own choice was
    // kept.
    EXPECT_EQ(with_default_handler(c.expected, mime, entry), c.expected) << c.what << " (twice)";
  }
}

TEST(DeepLink, RegisterWritesTheEntryAndTheDefault) {
  char tmpl[] = "/tmp/nysk-link-XXXXXX";
  // mkdtemp writes the final name into its argument, so the template is a writable array. The data
  // and config folders below it do not exist yet.
  std::filesystem::path root = mkdtemp(tmpl);
  ASSERT_TRUE(nysk::deep_link::register_scheme(root / "data", root / "config", "/opt/my apps/nysk", "nysk"));
  std::string entry = read(root / "data" / "applications" / "nysk-url-handler.desktop");
  // The program path contains a space, so it must be quoted in Exec, while %u stays outside the
  // quotes.
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/nysk\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/nysk;\n"), std::string::npos);
  EXPECT_EQ(read(root / "config" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/nysk=nysk-url-handler.desktop\n");
  // Registering again must not add a second line to the list.
  ASSERT_TRUE(nysk::deep_link::register_scheme(root / "data", root / "config", "/opt/my apps/nysk", "nysk"));
  EXPECT_EQ(read(root / "config" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/nysk=nysk-url-handler.desktop\n");
  std::filesystem::remove_all(root);
}

}  // namespace
