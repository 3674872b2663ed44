import { describe, expect, it } from "vitest";
import type { AttachmentMeta } from "../../../attachments";
import { attachmentLink, chipViewOf, noteCounterText, noteOver, parseAttachmentLink } from "./links";

const meta = (id: string, name: string): AttachmentMeta => ({
  id,
  owner: { kind: "todo", id: "i1" },
  name,
  bytes: 10,
  mime: "text/plain",
  addedAt: "",
});

describe("attachment links", () => {
  it.each([
    ["plain name", "报告.pdf", "[附件:报告.pdf](attach:a1)"],
    ["brackets and backslashes are escaped", "a[1]\\b.txt", "[附件:a\\[1\\]\\\\b.txt](attach:a1)"],
    ["line breaks become blanks", "two\r\nlines\nname", "[附件:two lines name](attach:a1)"],
  ])("%s round-trips", (_n, name, link) => {
    expect(attachmentLink(meta("a1", name))).toBe(link);
    expect(parseAttachmentLink(link)).toEqual({ name: name.replace(/\r\n|\n/g, " "), id: "a1" });
  });
  it.each([
    ["an unescaped ] in the name", "[附件:a]b](attach:a1)"],
    ["a blank in the id", "[附件:a](attach:a 1)"],
    ["text around the link", "see [附件:a](attach:a1)"],
    ["another scheme", "[附件:a](file:///etc/passwd)"],
    ["a line break in the name", "[附件:a\nb](attach:a1)"],
  ])("refuses %s", (_n, text) => {
    expect(parseAttachmentLink(text)).toBeNull();
  });
});

describe("chips resolve only against the attachment list", () => {
  const items = [meta("a1", "新名字.pdf")];
  it.each([
    ["a stored id shows the current name", { name: "旧名字.pdf", id: "a1" }, { name: "新名字.pdf", removed: false }],
    ["an unknown id is removed", { name: "x.pdf", id: "zz" }, { name: "x.pdf", removed: true }],
    ["a path-like id never resolves", { name: "x", id: "../../etc/passwd" }, { name: "x", removed: true }],
  ])("%s", (_n, link, want) => {
    const v = chipViewOf(link, items);
    expect({ name: v.name, removed: v.removed }).toEqual(want);
    expect(v.meta).toBe(want.removed ? undefined : items[0]);
  });
});

describe("the note counter", () => {
  it.each([
    [1800, null, 0],
    [1801, "1801 / 2,000", 0],
    [2000, "2000 / 2,000", 0],
    [2001, "超出 1 字 · 这些字还没保存 2001 / 2,000", 1],
  ])("%d characters", (n, text, over) => {
    expect(noteCounterText(n)).toBe(text);
    expect(noteOver("x".repeat(n))).toBe(over);
  });
});
