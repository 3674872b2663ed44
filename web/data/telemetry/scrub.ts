// What leaves the device in a report: known error tokens of a message, and stack frames
// without quoted text or anything outside printable ASCII.

export const KNOWN_ERROR_TOKENS: ReadonlySet<string> = new Set([
  "AUTH_EXPIRED",
  "UNAUTHENTICATED",
  "NETWORK_OFFLINE",
  "RATE_LIMITED",
  "PRIVACY_LOCAL_UNAVAILABLE",
  "GATEWAY_UNAVAILABLE",
  "Error",
  "TypeError",
  "RangeError",
  "ReferenceError",
  "SyntaxError",
  "URIError",
  "EvalError",
  "AggregateError",
  "AbortError",
  "TimeoutError",
  "NetworkError",
  "QuotaExceededError",
  "SecurityError",
  "NotFoundError",
  "ECONNREFUSED",
  "ETIMEDOUT",
  "ENOTFOUND",
  "ECONNRESET",
  "EHOSTUNREACH",
  "EPIPE",
  "EACCES",
  "AGENT_STEP_LIMIT",
  "TOOL_MANAGE",
  "WritePersistenceError",
  "FIELD_TARGET",
  "FIELD_CHILDID",
  "FIELD_TAGS",
  "FIELD_STAGE",
  "FIELD_CLEAR",
  "FIELD_EMOJI",
  "FIELD_ARCHIVED",
  "FIELD_CADENCEPER",
  "FIELD_CADENCETIMES",
  "FIELD_NAME",
  "FIELD_NEWNAME",
  "FIELD_KEY",
  "FIELD_VALUE",
  "FIELD_MODE",
  "FIELD_OFFSET",
  "FIELD_LIMIT",
  "FIELD_INCLUDETRASH",
  "TOOL_FAILURE",
  "TOOL_ITEM",
  "TOOL_SLOT",
  "TOOL_MEMORY",
  "TOOL_REMINDER",
  "TOOL_GOAL",
  "TOOL_ASK",
  "TOOL_FOCUS",
  "TOOL_AGENT",
  "CompleteFailed",
  "BAD_TIMEZONE",
  "turn_calls",
  "turn_tokens",
  "upstream",
  "BAD_REQUEST",
  "GATEWAY_TIMEOUT",
  "gateway_config",
  "gateway_transient",
  "DUE_AMBIGUOUS",
  "DUE_PARTIAL",
  "SCHEMA_REJECT",
  "STREAM_INTERRUPTED",
]);

const TOKEN_PATTERNS = [/^TZ_[A-Za-z0-9_]{1,52}$/, /^HTTP_\d{3}$/, /^FIELD_[A-Za-z][A-Za-z0-9]{0,40}$/];

export function isKnownErrorToken(word: string): boolean {
  return KNOWN_ERROR_TOKENS.has(word) || TOKEN_PATTERNS.some((p) => p.test(word));
}

/** The known tokens among the message's words, without repeats, the first 3; else "unlabeled". */
export function messageLabel(message: string): string {
  const seen: string[] = [];
  for (const word of String(message).match(/[A-Za-z0-9_]+/g) ?? []) {
    if (/^[A-Za-z]/.test(word) && isKnownErrorToken(word) && !seen.includes(word)) seen.push(word);
    if (seen.length === 3) break;
  }
  return seen.length ? seen.join(" ") : "unlabeled";
}

const QUOTED = /「[^」]*」|『[^』]*』|"[^"]*"|'[^']*'|`[^`]*`|“[^”]*”|‘[^’]*’/g;
export const QUOTE_MARK = "‹›";

/** Quoted spans become "‹›"; characters outside printable ASCII and newline go (the mark stays). */
export function scrub(text: string, limit = 500): string {
  return String(text)
    .replace(QUOTED, QUOTE_MARK)
    .replace(/[^\x20-\x7e\n‹›]/g, "")
    .replace(/\s{3,}/g, " ")
    .slice(0, limit);
}

const FRAME = [/^\s*at /, /^[^\s@]*@\S+:\d+/];

/** The stack's frame lines, scrubbed to 2000 characters. */
export function scrubStack(stack: string | undefined): string | undefined {
  if (!stack) return undefined;
  const frames = String(stack)
    .split("\n")
    .filter((line) => FRAME.some((p) => p.test(line)));
  return frames.length ? scrub(frames.join("\n"), 2000) : undefined;
}

/** "TZ_" + the zone with every non-alphanumeric character as "_", cut to 48; "TZ_empty" for nothing. */
export function timeZoneToken(zone: string): string {
  const body = String(zone ?? "")
    .replace(/[^A-Za-z0-9]/g, "_")
    .slice(0, 48);
  return "TZ_" + (body || "empty");
}
