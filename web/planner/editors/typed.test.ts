process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { parseTypedDate, parseTypedTime } from "./typed";

describe("parseTypedDate", () => {
  const ref = "2025-06-10";
  it.each([
    ["0305", "2025-03-05"],
    ["03/05", "2025-03-05"],
    ["1231", "2025-12-31"],
    ["20240229", "2024-02-29"],
    ["2026/01/15", "2026-01-15"],
    ["0231", null],
    ["0230", null],
    ["20250229", null],
    ["1301", null],
    ["0000", null],
    ["0400", null],
    ["0431", null],
    ["305", null],
    ["", null],
    ["明天", null],
    ["123456", null],
  ])("%j in 2025 gives %j", (text, want) => {
    expect(parseTypedDate(text, ref)).toBe(want);
  });
});

describe("parseTypedTime", () => {
  it.each([
    ["930", "09:30"],
    ["9", "09:00"],
    ["09", "09:00"],
    ["23", "23:00"],
    ["1405", "14:05"],
    ["14:05", "14:05"],
    ["0", "00:00"],
    ["2460", null],
    ["24", null],
    ["1260", null],
    ["12345", null],
    ["", null],
    ["--:--", null],
  ])("%j gives %j", (text, want) => {
    expect(parseTypedTime(text)).toBe(want);
  });
});
