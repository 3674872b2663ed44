/*
 * Turns the permission config into a table of granted commands and answers lookups in it. Each
 * manifest yields an allow and a deny permission per command, plus extra ones that carry scopes.
 * The capability's list is then expanded, through default sets where named, into grants for its
 * windows. Denials are collected on the way and erased from the grants at the end, so they win
 * whatever their order in the list.
 */
#include "framework/permissions.h"

#include <algorithm>

namespace fw {

namespace {

std::string hyphenate(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// "core:window:allow-hide" -> {"core:window", "allow-hide"}; "core:default" -> {"core", "default"}.
std::pair<std::string, std::string> split_id(const std::string& id) {
  auto pos = id.rfind(':');
  if (pos == std::string::npos) return {"", id};
  return {id.substr(0, pos), id.substr(pos + 1)};
}

// The command keys leave out the "core:" prefix: "core:window" becomes "window", while "sql" stays
// as it is.
std::string plugin_name(const std::string& service) {
  return service.rfind("core:", 0) == 0 ? service.substr(5) : service;
}

// On a mismatch, goes back to the last '*' and lets it cover one more character. With "a*bc" and
// "abbc", the star first covers nothing, 'c' then fails against the second 'b', and the retry with
// the star covering one 'b' matches.
bool glob_match(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

size_t Permissions::permission_count() const {
  size_t n = 0;
  for (const auto& m : manifests) n += m.permissions.size();
  return n;
}

// A command missing from the table is refused, as is a window whose exact label is not listed.
bool Permissions::allowed(const std::string& full_command, const std::string& window, bool local_origin) const {
  auto it = granted.find(full_command);
  if (it == granted.end()) return false;
  if (it->second.local_only && !local_origin) return false;
  return it->second.windows.count(window) > 0;
}

// Entries without "url" are skipped, and an empty list matches nothing.
bool url_in_scope(const std::string& url, const Json& allowed) {
  for (const auto& entry : allowed)
    if (entry.contains("url") && glob_match(entry["url"].get<std::string>(), url)) return true;
  return false;
}

Result<Permissions> resolve_permissions(const Json& config) {
  Permissions out;
  std::map<std::string, const Manifest*> by_service;
  for (const auto& [service, m] : config.at("manifests").items()) {
    Manifest manifest;
    manifest.service = service;
    for (const auto& cmd : m.at("commands")) {
      std::string c = cmd.get<std::string>();
      // The id is hyphenated but the command keeps its own spelling: "set_title" gives
      // "allow-set-title" and "deny-set-title", both for "set_title".
      Permission allow{"allow-" + hyphenate(c), {c}, {}};
      Permission deny{"deny-" + hyphenate(c), {}, {c}};
      manifest.permissions[allow.id] = allow;
      manifest.permissions[deny.id] = deny;
    }
    if (m.contains("extra")) {
      for (const auto& [id, extra] : m["extra"].items()) {
        // An extra permission names no commands, only scopes; under the id of a generated one it
        // replaces that one.
        Permission p{id, {}, {}};
        p.scope_allow = extra.value("allow", Json::array());
        p.scope_deny = extra.value("deny", Json::array());
        manifest.permissions[id] = p;
      }
    }
    const Json& def = m.at("default");
    if (def.is_string() && def.get<std::string>() == "all") {
      for (const auto& cmd : m.at("commands")) manifest.default_set.push_back("allow-" + hyphenate(cmd.get<std::string>()));
    } else {
      for (const auto& id : def) manifest.default_set.push_back(id.get<std::string>());
    }
    out.manifests.push_back(std::move(manifest));
  }
  std::sort(out.manifests.begin(), out.manifests.end(),
            [](const Manifest& a, const Manifest& b) { return a.service < b.service; });
  // The pointers are taken only after the last push and the sort, both of which move the elements.
  for (const auto& m : out.manifests) by_service[m.service] = &m;

  const Json& cap = config.at("capability");
  std::set<std::string> windows;
  for (const auto& w : cap.at("windows")) windows.insert(w.get<std::string>());
  const bool local = cap.value("local", true);

  std::set<std::string> denied;
  std::string problem;
  // Expands a permission id (possibly a set) into grants; sets may name other services' sets.
  std::function<void(const std::string&, const std::string&, int)> grant = [&](const std::string& service,
                                                                                const std::string& perm, int depth) {
    auto mit = by_service.find(service);
    // The depth limit ends default sets that name each other in a circle; the capability's own
    // entries start at 0.
    if (mit == by_service.end() || depth > 4) {
      problem = "unknown permission " + service + ":" + perm;
      return;
    }
    const Manifest& m = *mit->second;
    if (perm == "default") {
      for (const auto& id : m.default_set) {
        auto [svc, local_id] = split_id(id);
        // An id without a service, such as "allow-hide", belongs to the service whose set is being
        // expanded.
        grant(svc.empty() ? service : svc, local_id, depth + 1);
      }
      return;
    }
    auto pit = m.permissions.find(perm);
    if (pit == m.permissions.end()) {
      problem = "unknown permission " + service + ":" + perm;
      return;
    }
    const std::string plugin = plugin_name(service);
    for (const auto& c : pit->second.allow) {
      // Several permissions may grant the same command; they meet in one entry, and the window set
      // absorbs repeats.
      auto& g = out.granted["plugin:" + plugin + "|" + c];
      g.local_only = local;
      g.windows.insert(windows.begin(), windows.end());
    }
    for (const auto& c : pit->second.deny) denied.insert("plugin:" + plugin + "|" + c);
    if (!pit->second.scope_allow.empty()) {
      Json& scope = out.global_scope[plugin];
      // A new map entry is JSON null and has to become an array before values are added.
      if (!scope.is_array()) scope = Json::array();
      for (const auto& v : pit->second.scope_allow) scope.push_back(v);
    }
  };
  for (const auto& id : cap.at("permissions")) {
    auto [svc, perm] = split_id(id.get<std::string>());
    grant(svc, perm, 0);
  }
  // Expansion goes on past an unknown id, so the text names the last one met, and no partial
  // grants are returned.
  if (!problem.empty()) return fail(problem);
  for (const auto& d : denied) out.granted.erase(d);
  return out;
}

}  // namespace fw
