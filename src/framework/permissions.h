#pragma once
// Permission manifests of the plugin services and the grants resolved for our windows.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"

namespace fw {

struct Permission {
  std::string id;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  Json scope_allow = Json::array();
  Json scope_deny = Json::array();
};

struct Manifest {
  std::string service;                     // e.g. "core:window", "sql"
  std::vector<std::string> default_set;    // permission ids, local or "svc:id"
  std::map<std::string, Permission> permissions;
};

struct Grant {
  bool local_only = true;
  std::set<std::string> windows;  // exact labels
};

struct Permissions {
  std::vector<Manifest> manifests;             // ordered by service name
  std::map<std::string, Grant> granted;        // "plugin:<svc>|<cmd>" -> grant
  std::map<std::string, Json> global_scope;    // service -> allowed values

  size_t permission_count() const;
  // True only when the command is granted to the window and the caller is one of our own pages.
  bool allowed(const std::string& full_command, const std::string& window, bool local_origin) const;
};

// Parses the manifests and the capability of config/permissions.json and resolves the grants.
Result<Permissions> resolve_permissions(const Json& config);

// Whether an address matches one of the scope patterns ({"url": "https://*"}; '*' matches anything).
bool url_in_scope(const std::string& url, const Json& allowed);

}  // namespace fw
