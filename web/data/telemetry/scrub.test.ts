import { describe, expect, it } from "vitest";
import { messageLabel, scrub, scrubStack, timeZoneToken } from "./scrub";

describe("messageLabel", () => {
  it.each([
    ["TypeError: 「买菜」 failed with HTTP_404", "TypeError HTTP_404"],
    ["nothing known", "unlabeled"],
    ["", "unlabeled"],
    ["Error Error TypeError", "Error TypeError"],
    ["RATE_LIMITED AbortError EPIPE ECONNRESET", "RATE_LIMITED AbortError EPIPE"],
    ["BAD_TIMEZONE TZ_Asia_Shanghai", "BAD_TIMEZONE TZ_Asia_Shanghai"],
    ["FIELD_dueAt FIELD_ HTTP_4040", "FIELD_dueAt"],
    ["xTypeError TypeErrorx 9Error", "unlabeled"],
  ])("%j → %j", (message, label) => expect(messageLabel(message)).toBe(label));
});

describe("scrub", () => {
  it.each([
    ["quoted 「买菜」 and 『书』", "quoted ‹› and ‹›"],
    ["a \"secret\" b 'x' c `y` d “z” e ‘w’", "a ‹› b ‹› c ‹› d ‹› e ‹›"],
    ["中文 text", " text"],
    ["a\n\nb", "a\n\nb"],
    ["a \n\n b", "a b"],
    ["tab\there", "tabhere"],
  ])("%j → %j", (text, want) => expect(scrub(text)).toBe(want));

  it("cuts to the limit", () => expect(scrub("x".repeat(600)).length).toBe(500));

  it("keeps frame lines only, cut to 2000", () => {
    expect(scrubStack("Error: boom\n  at f (a.js:1:1)\nnoise")).toBe("  at f (a.js:1:1)");
    expect(scrubStack("no frames")).toBeUndefined();
    expect(scrubStack(Array(200).fill("    at f (a.js:1:1)").join("\n"))!.length).toBe(2000);
  });
});

describe("timeZoneToken", () => {
  it.each([
    ["Asia/Shanghai", "TZ_Asia_Shanghai"],
    ["", "TZ_empty"],
    ["America/Argentina/Buenos_Aires", "TZ_America_Argentina_Buenos_Aires"],
    ["x".repeat(60), "TZ_" + "x".repeat(48)],
  ])("%j → %j", (zone, token) => expect(timeZoneToken(zone)).toBe(token));
});
