import { Type } from "@sinclair/typebox";
import { describe, expect, it } from "vitest";
import { checkToolArguments, coerce, rejectedField } from "./checkArgs";

const schema = Type.Object({
  action: Type.Union([Type.Literal("query"), Type.Literal("create")]),
  count: Type.Optional(Type.Integer({ minimum: 0 })),
  ratio: Type.Optional(Type.Number()),
  flag: Type.Optional(Type.Boolean()),
  title: Type.Optional(Type.String()),
  maybe: Type.Optional(Type.Union([Type.String(), Type.Null()])),
  days: Type.Optional(Type.Array(Type.Integer())),
  inner: Type.Optional(Type.Object({ n: Type.Integer(), label: Type.Optional(Type.String()) })),
});

describe("checkToolArguments", () => {
  it.each([
    ["an integer sent as text", { action: "query", count: "7" }, { action: "query", count: 7 }],
    ["a boolean sent as text", { action: "query", flag: "true" }, { action: "query", flag: true }],
    ["a boolean sent as 0", { action: "query", flag: 0 }, { action: "query", flag: false }],
    ["a number sent as text", { action: "query", ratio: "0.5" }, { action: "query", ratio: 0.5 }],
    ["a string sent as a number", { action: "query", title: 12 }, { action: "query", title: "12" }],
    [
      "optional nulls dropped at every depth",
      { action: "query", count: null, inner: { n: 1, label: null } },
      { action: "query", inner: { n: 1 } },
    ],
    ["a null kept where the schema takes it", { action: "query", maybe: null }, { action: "query", maybe: null }],
    ["array elements coerced", { action: "query", days: ["1", 2] }, { action: "query", days: [1, 2] }],
    ["nested properties coerced", { action: "create", inner: { n: "3" } }, { action: "create", inner: { n: 3 } }],
  ])("%s", (_name, args, want) => {
    expect(checkToolArguments("item", schema, args)).toEqual({ ok: true, value: want });
  });

  it("leaves the model's arguments untouched", () => {
    const args = { action: "query", count: "7", title: null };
    checkToolArguments("item", schema, args);
    expect(args).toEqual({ action: "query", count: "7", title: null });
  });

  it("reports each violation with its path and the arguments as received", () => {
    const args = { count: "x", inner: { n: "abc" } };
    const result = checkToolArguments("item", schema, args);
    expect(result.ok).toBe(false);
    const message = (result as { message: string }).message;
    const lines = message.split("\n");
    expect(lines[0]).toBe('Validation failed for tool "item":');
    expect(lines).toContain("  - action: Expected required property");
    expect(lines.some((l) => l.startsWith("  - count: "))).toBe(true);
    expect(lines.some((l) => l.startsWith("  - inner.n: "))).toBe(true);
    expect(message.endsWith("\n\nReceived arguments:\n" + JSON.stringify(args, null, 2))).toBe(true);
  });

  it("names the root when the arguments are not an object", () => {
    const result = checkToolArguments("ask", Type.Object({ q: Type.String() }), "text");
    expect((result as { message: string }).message.split("\n")[1]).toMatch(/^ {2}- root: /);
  });
});

describe("coerce", () => {
  it.each([
    ["null to 0", { type: "number" }, null, 0],
    ["blank text stays", { type: "number" }, " ", " "],
    ["non-integer text stays for integer", { type: "integer" }, "1.5", "1.5"],
    ["true to 1", { type: "integer" }, true, 1],
    ["null to false", { type: "boolean" }, null, false],
    ["null to empty text", { type: "string" }, null, ""],
    ["empty text to null", { type: "null" }, "", null],
    ["a value of one of several types stays", { type: ["string", "number"] }, 5, 5],
    ["the first changing conversion of several types", { type: ["null", "number"] }, "7", 7],
    [
      "anyOf takes the first alternative that fits after coercion",
      Type.Union([Type.Boolean(), Type.Integer()]),
      "3",
      3,
    ],
    ["anyOf keeps a value that already fits", Type.Union([Type.String(), Type.Integer()]), "3", "3"],
  ] as [string, unknown, unknown, unknown][])("%s", (_name, schema, value, want) => {
    expect(coerce(schema, value)).toEqual(want);
  });
});

describe("rejectedField", () => {
  const params = (tool: string) => (tool === "item" ? ["action", "inner"] : null);
  it.each([
    ['Validation failed for tool "item":\n  - inner.n: Expected integer', { tool: "item", field: "inner" }],
    ['Validation failed for tool "item":\n  - root: Expected object', { tool: "item", field: "root" }],
    ['Validation failed for tool "item":\n  - zzz: Unexpected property', { tool: "item", field: "other" }],
    ['Validation failed for tool "gone":\n  - a: x', null],
    ["Tool x not found", null],
  ])("%s", (text, want) => expect(rejectedField(text, params)).toEqual(want));
});
