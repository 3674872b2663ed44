// Checks and repairs the arguments a model sent for a tool before the tool runs.
import type { TSchema } from "@sinclair/typebox";
import { Value } from "@sinclair/typebox/value";

type Schema = Record<string, unknown>;
type Json = Record<string, unknown>;

function isPlainObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function asSchema(schema: unknown): Schema | null {
  return isPlainObject(schema) ? schema : null;
}

function accepts(schema: unknown, value: unknown): boolean {
  try {
    return Value.Check(schema as TSchema, value);
  } catch {
    return false;
  }
}

function deepCopy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** Drops null values of optional properties whose schema does not take null, at every depth. */
export function dropOptionalNulls(schema: unknown, value: unknown): void {
  const s = asSchema(schema);
  if (!s) return;
  if (isPlainObject(value) && isPlainObject(s.properties)) {
    const required = new Set(Array.isArray(s.required) ? (s.required as string[]) : []);
    for (const [key, sub] of Object.entries(s.properties)) {
      if (!(key in value)) continue;
      if (value[key] === null && !required.has(key) && !accepts(sub, null)) delete value[key];
      else dropOptionalNulls(sub, value[key]);
    }
  }
  if (Array.isArray(value) && s.items !== undefined) {
    value.forEach((element, i) => dropOptionalNulls(Array.isArray(s.items) ? s.items[i] : s.items, element));
  }
}

function typeOf(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  if (typeof value === "number") return Number.isInteger(value) ? "integer" : "number";
  return typeof value;
}

function hasType(value: unknown, name: string): boolean {
  const t = typeOf(value);
  return t === name || (name === "number" && t === "integer");
}

function numberFrom(value: unknown, integer: boolean): unknown {
  if (value === null) return 0;
  if (value === true) return 1;
  if (value === false) return 0;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    if (Number.isFinite(n) && (!integer || Number.isInteger(n))) return n;
  }
  return value;
}

function convertTo(name: string, value: unknown): unknown {
  switch (name) {
    case "number":
      return numberFrom(value, false);
    case "integer":
      return numberFrom(value, true);
    case "boolean":
      if (value === null) return false;
      if (value === "true" || value === 1) return true;
      if (value === "false" || value === 0) return false;
      return value;
    case "string":
      if (value === null) return "";
      if (typeof value === "number" || typeof value === "boolean") return String(value);
      return value;
    case "null":
      return value === "" || value === 0 || value === false ? null : value;
    default:
      return value;
  }
}

/** The system's own coercion of a value towards a schema. */
export function coerce(schema: unknown, input: unknown): unknown {
  const s = asSchema(schema);
  if (!s) return input;
  let value = input;
  if (Array.isArray(s.allOf)) for (const sub of s.allOf) value = coerce(sub, value);
  for (const key of ["anyOf", "oneOf"] as const) {
    const alternatives = s[key];
    if (!Array.isArray(alternatives) || alternatives.some((alt) => accepts(alt, value))) continue;
    for (const alt of alternatives) {
      const tried = coerce(alt, deepCopy(value));
      if (accepts(alt, tried)) {
        value = tried;
        break;
      }
    }
  }
  if (s.type === undefined) return value;
  const names = (Array.isArray(s.type) ? s.type : [s.type]).filter((n): n is string => typeof n === "string");
  if (!(names.length > 1 && names.some((n) => hasType(value, n)))) {
    for (const name of names) {
      const converted = convertTo(name, value);
      if (!Object.is(converted, value)) {
        value = converted;
        break;
      }
    }
  }
  if (names.includes("object") && isPlainObject(value)) {
    const props = isPlainObject(s.properties) ? s.properties : {};
    const extra = asSchema(s.additionalProperties);
    for (const key of Object.keys(value)) {
      if (key in props) value[key] = coerce(props[key], value[key]);
      else if (extra) value[key] = coerce(extra, value[key]);
    }
  }
  if (names.includes("array") && Array.isArray(value)) {
    const items = s.items;
    value = value.map((element, i) =>
      Array.isArray(items) ? (i < items.length ? coerce(items[i], element) : element) : coerce(items, element),
    );
  }
  return value;
}

export const VALIDATION_PREFIX = "Validation failed for tool ";

function violationPath(path: string): string {
  const dotted = path.replace(/^\//, "").replace(/\//g, ".");
  return dotted === "" ? "root" : dotted;
}

export type ArgCheck = { ok: true; value: Json } | { ok: false; message: string };

export function checkToolArguments(toolName: string, schema: TSchema, args: unknown): ArgCheck {
  let copy: unknown = deepCopy(args ?? {});
  dropOptionalNulls(schema, copy);
  try {
    copy = Value.Convert(schema, copy);
  } catch {
    /* conversion is best effort */
  }
  const coerced = coerce(schema, copy);
  if (isPlainObject(coerced) && isPlainObject(copy)) Object.assign(copy, coerced);
  else if (!isPlainObject(coerced) && accepts(schema, coerced)) copy = coerced;

  if (accepts(schema, copy) && isPlainObject(copy)) return { ok: true, value: copy };
  const lines: string[] = [];
  try {
    for (const error of Value.Errors(schema, copy)) lines.push(`  - ${violationPath(error.path)}: ${error.message}`);
  } catch {
    /* fall through to the generic line */
  }
  if (lines.length === 0) lines.push("  - root: Unknown validation error");
  const message =
    `${VALIDATION_PREFIX}"${toolName}":\n` +
    lines.join("\n") +
    "\n\nReceived arguments:\n" +
    JSON.stringify(args, null, 2);
  return { ok: false, message };
}

/** The tool and the rejected field of a validation-failure text, or null for other texts. */
export function rejectedField(
  text: string,
  parameterNames: (tool: string) => string[] | null,
): { tool: string; field: string } | null {
  const lines = text.split("\n");
  const head = /^Validation failed for tool "(.*)":$/.exec(lines[0] ?? "");
  if (!head) return null;
  const names = parameterNames(head[1]);
  if (!names) return null;
  const violation = /^ {2}- (.*?): /.exec(lines[1] ?? "");
  const path = violation ? violation[1] : "root";
  const first = path.split(".")[0];
  const field = first === "root" ? "root" : names.includes(first) ? first : "other";
  return { tool: head[1], field };
}
