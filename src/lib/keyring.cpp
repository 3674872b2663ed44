/*
 * Reads, stores and deletes a secret through blocking D-Bus calls to the desktop's secret service.
 * Each operation gets the session bus, opens a new "plain" session, and then finds items by
 * application and name or creates one in the default collection. Failures from a missing bus to a
 * locked item collapse into the same unavailable result, so callers cannot tell them apart. The
 * command at the end maps an op string onto these operations under the fixed name "refresh".
 */
#include "lib/keyring.h"

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "framework/args.h"

namespace nysk {

namespace {

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceIface = "org.freedesktop.Secret.Service";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kApplication = "app.nysk.desktop";

// unique_ptr skips its deleter for null, so the GLib release functions here and below never
// receive a null pointer.
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using Bus = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

KeyringResult unavailable() { return {false, std::nullopt, kKeyringUnavailable}; }

// The bus is kept with the path because the service ties a session to the connection that opened
// it.
struct Session {
  Bus bus;
  std::string path;
};

Variant call(GDBusConnection* bus, const char* path, const char* iface, const char* method, GVariant* args,
             const char* reply_type, Error& error) {
  // Each call blocks for up to 5000 ms and takes over a floating `args`. A reply of another type
  // than reply_type counts as an error, which lets callers unpack it with fixed format strings. A
  // service that is not running is not started; the call fails instead.
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, path, iface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &raw);
  error.reset(raw);
  return Variant(reply);
}

// A plain session: the secret travels over the user's own session bus, as libsecret's fallback does.
std::optional<Session> open_session() {
  GError* raw = nullptr;
  Bus bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  Error error(raw);
  if (!bus) return std::nullopt;
  Variant reply = call(bus.get(), kServicePath, kServiceIface, "OpenSession",
                       g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", error);
  if (!reply) return std::nullopt;
  const char* path = nullptr;
  GVariant* output = nullptr;
  // The "v" hands out a reference that must be dropped, while "&o" borrows from the reply; Session
  // copies the path before the reply is freed.
  g_variant_get(reply.get(), "(v&o)", &output, &path);
  g_variant_unref(output);
  return Session{std::move(bus), path};
}

// Returns a floating variant, which the container it is placed in takes over. Searching and
// storing share it, so a stored item is found again under the same two attributes.
GVariant* attributes(const std::string& name) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&b, "{ss}", "application", kApplication);
  g_variant_builder_add(&b, "{ss}", "name", name.c_str());
  return g_variant_builder_end(&b);
}

// The unlocked items under this program's attributes; nullopt when the service cannot be asked
// or the items stay locked.
std::optional<std::vector<std::string>> find_items(const Session& s, const std::string& name) {
  Error error;
  Variant reply = call(s.bus.get(), kServicePath, kServiceIface, "SearchItems",
                       g_variant_new("(@a{ss})", attributes(name)), "(aoao)", error);
  if (!reply) return std::nullopt;
  GVariantIter *unlocked = nullptr, *locked = nullptr;
  // Both iterators are allocated here and must be freed. The paths read from them point into the
  // reply, hence the copies into strings.
  g_variant_get(reply.get(), "(aoao)", &unlocked, &locked);
  std::vector<std::string> items;
  const char* path = nullptr;
  while (g_variant_iter_next(unlocked, "&o", &path)) items.emplace_back(path);
  bool any_locked = g_variant_iter_n_children(locked) > 0;
  g_variant_iter_free(unlocked);
  g_variant_iter_free(locked);
  // One unlocked and one locked match still gives the unlocked one. With locked matches alone, an
  // empty list would wrongly read as nothing stored.
  if (any_locked && items.empty()) return std::nullopt;
  return items;
}

}  // namespace

KeyringResult keyring_get(const std::string& name) {
  auto s = open_session();
  if (!s) return unavailable();
  auto items = find_items(*s, name);
  if (!items) return unavailable();
  // Success without a value: the service answered and holds no such item.
  if (items->empty()) return {true, std::nullopt, ""};
  Error error;
  Variant reply = call(s->bus.get(), items->front().c_str(), "org.freedesktop.Secret.Item", "GetSecret",
                       g_variant_new("(o)", s->path.c_str()), "((oayays))", error);
  if (!reply) return unavailable();
  // The reply wraps one struct of session, parameters, value and content type, so child 2 is the
  // value. It has its own reference, so the struct can be released first.
  GVariant* secret = g_variant_get_child_value(reply.get(), 0);
  Variant value(g_variant_get_child_value(secret, 2));
  g_variant_unref(secret);
  gsize size = 0;
  // The length comes from the array, not from a terminator, so zero bytes survive. An empty array
  // may come back as null, which must not reach the string constructor.
  const char* bytes = static_cast<const char*>(g_variant_get_fixed_array(value.get(), &size, 1));
  return {true, std::string(bytes ? bytes : "", size), ""};
}

KeyringResult keyring_set(const std::string& name, const std::string& secret) {
  auto s = open_session();
  if (!s) return unavailable();
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("栖禾 登录"));
  g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Attributes", attributes(name));
  GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), sizeof(char));
  // A plain session has no encryption parameters, so this byte array stays empty.
  GVariant* params = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, sizeof(char));
  GVariant* sec = g_variant_new("(o@ay@ays)", s->path.c_str(), params, value, "text/plain");
  Error error;
  // TRUE asks the service to replace an item with the same attributes, so storing again does not
  // pile up duplicates.
  Variant reply = call(s->bus.get(), kDefaultCollection, "org.freedesktop.Secret.Collection", "CreateItem",
                       g_variant_new("(a{sv}@(oayays)b)", &props, sec, TRUE), "(oo)", error);
  if (!reply) return unavailable();
  const char *item = nullptr, *prompt = nullptr;
  g_variant_get(reply.get(), "(&o&o)", &item, &prompt);
  // A prompt means the collection is locked and asks the user: no keyring for us then.
  if (std::string(prompt) != "/") return unavailable();
  return {true, std::nullopt, ""};
}

KeyringResult keyring_delete(const std::string& name) {
  auto s = open_session();
  if (!s) return unavailable();
  auto items = find_items(*s, name);
  if (!items) return unavailable();
  // No match counts as success, so a repeated delete is fine. The first failing call ends the
  // loop, after the calls for earlier matches have been made.
  for (const auto& path : *items) {
    Error error;
    Variant reply = call(s->bus.get(), path.c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)", error);
    if (!reply) return unavailable();
  }
  return {true, std::nullopt, ""};
}

fw::Result<fw::Reply> keyring_refresh_token(fw::Host&, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string op = args.text("op");
  std::optional<std::string> value = args.opt_text("value");
  TRY(args.checked());
  // A "set" without a value drops to the last branch and gets the same error as an unknown op.
  KeyringResult r;
  if (op == "get")
    r = keyring_get("refresh");
  else if (op == "set" && value)
    r = keyring_set("refresh", *value);
  else if (op == "delete")
    r = keyring_delete("refresh");
  else
    return fw::fail("op: get, set or delete");
  if (!r.ok) return fw::fail(r.error);
  // A read that found nothing answers JSON null, which the front end can tell from the error for
  // an unreachable keyring.
  if (op == "get") return fw::Reply::ok(r.value ? fw::Json(*r.value) : fw::Json(nullptr));
  return fw::Reply::ok();
}

}  // namespace nysk
