import { describe, expect, it } from "vitest";
import { checkedEventUrl, isMeetingLink, isWebLink } from "./links";

describe("event links", () => {
  it.each([
    ["https://example.org/a", "https://example.org/a"],
    ["  HTTP://example.org ", "HTTP://example.org"],
    ["javascript:alert(1)", undefined],
    ["file:///etc/passwd", undefined],
    ["data:text/html,hi", undefined],
    ["mailto:a@b.c", undefined],
    ["ftp://example.org", undefined],
    [" javascript:http://x", undefined],
    ["example.org", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("%j is stored as %j", (text, want) => {
    expect(checkedEventUrl(text)).toBe(want);
  });
  it.each([
    ["https://meet.example.com/abc", true],
    ["https://zoom.us/j/1", true],
    ["https://teams.microsoft.com/l", true],
    ["https://meeting.tencent.com/x", true],
    ["https://example.org/meeting", false],
    ["https://teamspace.org", false],
  ])("%s is a meeting link: %s", (url, want) => {
    expect(isMeetingLink(url)).toBe(want);
  });
  it("only web schemes count as web links", () => {
    expect([isWebLink("https://a"), isWebLink("http://a"), isWebLink("tel:1"), isWebLink(undefined)]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});
