#include "framework/args.h"

#include <cmath>
#include <limits>

namespace fw {

namespace {

// The numbers must follow the order of the Want enumerators, because lookup() passes its Want cast
// to int.
const char* expected_name(int want) {
  switch (want) {
    case 0: return "a string";
    case 1: return "a boolean";
    case 2: return "u32";
    case 3: return "u64";
    case 4: return "i64";
    case 5: return "f64";
    case 6: return "a sequence";
    default: return "any value";
  }
}

std::string number_text(const Json& v) {
  // The JSON library counts unsigned numbers as integers too, so this test comes first; a value
  // above the int64 maximum would otherwise print as negative.
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return v.dump();
}

}  // namespace

// For example, true where text is wanted gives "invalid type: boolean `true`, expected a string".
// Strings are dumped as JSON and so appear quoted and escaped.
std::string describe_mismatch(const Json& v, const char* expected) {
  std::string got;
  if (v.is_null()) got = "null";
  else if (v.is_boolean()) got = std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
  else if (v.is_number_integer()) got = "integer `" + number_text(v) + "`";
  else if (v.is_number_float()) got = "floating point `" + v.dump() + "`";
  else if (v.is_string()) got = "string " + v.dump();
  else if (v.is_array()) got = "sequence";
  else got = "map";
  return "invalid type: " + got + ", expected " + expected;
}

void ArgReader::invalid(const char* key, const std::string& reason) {
  // Only the first problem is kept; later ones do not overwrite it.
  if (error_.empty()) error_ = "invalid args `" + std::string(key) + "` for command `" + call_.name + "`: " + reason;
}

// A null result means an earlier error, a new one, or an optional value that is absent; the
// callers need not tell these apart, since error_ does.
const Json* ArgReader::lookup(const char* key, bool required, Want want) {
  if (!error_.empty()) return nullptr;
  if (!call_.args) {
    error_ = "command " + call_.name + " expected a value for key " + key + " but the IPC call used a bytes payload";
    return nullptr;
  }
  const Json& args = *call_.args;
  // Arguments that are not an object are treated like an object without the key: an error if it is
  // required, otherwise simply absent.
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    if (required) error_ = "command " + call_.name + " missing required key " + key;
    return nullptr;
  }
  const Json& v = *it;
  if (v.is_null()) {
    // A JSON null counts as absent for optional arguments and as a type error for required ones.
    // Only a required value of any type accepts it and passes it on.
    if (required && want != Want::Any) invalid(key, describe_mismatch(v, expected_name(static_cast<int>(want))));
    return required && want == Want::Any ? &v : nullptr;
  }
  return &v;
}

std::string ArgReader::text(const char* key) {
  const Json* v = lookup(key, true, Want::Text);
  if (!v) return {};
  if (!v->is_string()) {
    invalid(key, describe_mismatch(*v, "a string"));
    return {};
  }
  return v->get<std::string>();
}

// Leaving the key out is fine, but a value of the wrong type is still an error and not treated as
// absent.
std::optional<std::string> ArgReader::opt_text(const char* key) {
  const Json* v = lookup(key, false, Want::Text);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    invalid(key, describe_mismatch(*v, "a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

bool ArgReader::boolean(const char* key) {
  const Json* v = lookup(key, true, Want::Bool);
  if (!v) return false;
  if (!v->is_boolean()) {
    invalid(key, describe_mismatch(*v, "a boolean"));
    return false;
  }
  return v->get<bool>();
}

std::optional<bool> ArgReader::opt_boolean(const char* key) {
  const Json* v = lookup(key, false, Want::Bool);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    invalid(key, describe_mismatch(*v, "a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

namespace {
// Unsigned integer within [0, max]; a float with no fraction is still a float (serde refuses it).
Result<uint64_t> unsigned_value(const Json& v, uint64_t max, const char* name) {
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n <= max) return n;
    return fail("invalid value: integer `" + std::to_string(n) + "`, expected " + name);
  }
  // Unsigned values were dealt with above, so a parsed integer that arrives here is negative: -1
  // gives "invalid value: integer `-1`, expected u32". A float such as 3.0 falls through to the
  // type mismatch.
  if (v.is_number_integer())
    return fail("invalid value: integer `" + std::to_string(v.get<int64_t>()) + "`, expected " + name);
  return fail(describe_mismatch(v, name));
}
}  // namespace

uint32_t ArgReader::u32(const char* key) {
  const Json* v = lookup(key, true, Want::U32);
  if (!v) return 0;
  // The limit is checked on 64 bits before the cast, so 4294967296 is refused instead of wrapping
  // to 0.
  auto n = unsigned_value(*v, std::numeric_limits<uint32_t>::max(), "u32");
  if (!n) invalid(key, n.error());
  return n ? static_cast<uint32_t>(*n) : 0;
}

std::optional<uint32_t> ArgReader::opt_u32(const char* key) {
  const Json* v = lookup(key, false, Want::U32);
  if (!v) return std::nullopt;
  auto n = unsigned_value(*v, std::numeric_limits<uint32_t>::max(), "u32");
  if (!n) {
    invalid(key, n.error());
    return std::nullopt;
  }
  return static_cast<uint32_t>(*n);
}

uint64_t ArgReader::u64(const char* key) {
  const Json* v = lookup(key, true, Want::U64);
  if (!v) return 0;
  auto n = unsigned_value(*v, std::numeric_limits<uint64_t>::max(), "u64");
  if (!n) invalid(key, n.error());
  return n.value_or(0);
}

int64_t ArgReader::i64(const char* key) {
  const Json* v = lookup(key, true, Want::I64);
  if (!v) return 0;
  // Unsigned numbers pass up to 9223372036854775807. One more would turn negative in the
  // conversion, so it is reported as an invalid value, not as a wrong type.
  if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)))
    return v->get<int64_t>();
  if (v->is_number_unsigned()) invalid(key, "invalid value: integer `" + number_text(*v) + "`, expected i64");
  else invalid(key, describe_mismatch(*v, "i64"));
  return 0;
}

double ArgReader::number(const char* key) {
  const Json* v = lookup(key, true, Want::F64);
  if (!v) return 0;
  // Integers are accepted as well and converted; beyond 2^53 the double may no longer hold them
  // exactly.
  if (!v->is_number()) {
    invalid(key, describe_mismatch(*v, "f64"));
    return 0;
  }
  return v->get<double>();
}

// The list is all or nothing: one item that is not a string drops those already read. The error
// names the key, not the position of the item.
std::vector<std::string> ArgReader::text_list(const char* key) {
  const Json* v = lookup(key, true, Want::TextList);
  if (!v) return {};
  if (!v->is_array()) {
    invalid(key, describe_mismatch(*v, "a sequence"));
    return {};
  }
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_string()) {
      invalid(key, describe_mismatch(item, "a string"));
      return {};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Null comes back both for an argument that is null and for a missing one, but only the missing
// one records an error.
Json ArgReader::value(const char* key) {
  const Json* v = lookup(key, true, Want::Any);
  return v ? *v : Json();
}

// An explicit null gives nullopt just like a missing key, because lookup() returns nothing for
// either.
std::optional<Json> ArgReader::opt_value(const char* key) {
  const Json* v = lookup(key, false, Want::Any);
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace fw
