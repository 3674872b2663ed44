import { describe, expect, it } from "vitest";
import { isAttachmentId, newAttachmentId } from "./ids";
import { checkAttachmentLimits, formatBytes, MB, type AttachmentMeta } from "./meta";

const meta = (bytes: number, ownerId = "t1"): AttachmentMeta => ({
  id: "a" + Math.random().toString(36).slice(2, 10),
  owner: { kind: "todo", id: ownerId },
  name: "x",
  bytes,
  mime: "application/octet-stream",
  addedAt: "2026-01-01T00:00:00.000Z",
});
const many = (n: number, bytes: number, ownerId = "t1") => Array.from({ length: n }, () => meta(bytes, ownerId));

describe("checkAttachmentLimits", () => {
  const nine = many(9, 1);
  const ten = many(10, 1);
  const fortyFiveMb = many(9, 5 * MB);
  const others = many(40, 5 * MB, "other");
  it.each([
    ["exactly 10 MB passes", { name: "a.bin", size: 10 * MB }, [], [], null],
    [
      "10 MB + 1 byte",
      { name: "big.mov", size: 10 * MB + 1 },
      [],
      [],
      "「big.mov」有 10 MB,超过单个附件 10 MB 的上限 —— 这个没加上",
    ],
    [
      "nameless file",
      { name: "", size: 11 * MB },
      [],
      [],
      "「这个文件」有 11 MB,超过单个附件 10 MB 的上限 —— 这个没加上",
    ],
    ["ninth passes", { name: "n.txt", size: 1 }, nine, nine, null],
    ["eleventh", { name: "n.txt", size: 1 }, ten, ten, "这条已经有 10 个附件,上限 10 个 —— 「n.txt」没加上"],
    [
      "owner total",
      { name: "c.pdf", size: 6 * MB },
      fortyFiveMb,
      fortyFiveMb,
      "这条的附件加上「c.pdf」会有 51 MB,超过每条 50 MB 的上限 —— 这个没加上",
    ],
    ["owner total exactly 50 MB passes", { name: "c.pdf", size: 5 * MB }, fortyFiveMb, fortyFiveMb, null],
    [
      "everything stored",
      { name: "d.zip", size: 1 * MB },
      [],
      others,
      "本机所有附件加上「d.zip」会有 201 MB,超过 200 MB 的上限 —— 这个没加上;删几个旧的再试",
    ],
    [
      "the size test wins over the count",
      { name: "e", size: 20 * MB },
      ten,
      ten,
      "「e」有 20 MB,超过单个附件 10 MB 的上限 —— 这个没加上",
    ],
  ])("%s", (_what, file, ownerItems, allItems, reason) => {
    const result = checkAttachmentLimits(file, ownerItems, allItems);
    expect(result).toEqual(reason === null ? { ok: true } : { ok: false, reason });
  });
});

describe("formatBytes", () => {
  it.each([
    [-1, "0 B"],
    [Number.NaN, "0 B"],
    [Number.POSITIVE_INFINITY, "0 B"],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [MB - 1, "1024 KB"],
    [MB, "1 MB"],
    [1_572_864, "1.5 MB"],
    [99.96 * MB, "100 MB"],
    [104_857_600, "100 MB"],
    [150.6 * MB, "151 MB"],
  ])("%d -> %s", (n, text) => expect(formatBytes(n)).toBe(text));
});

describe("attachment ids", () => {
  it.each([
    ["", false],
    ["a".repeat(64), true],
    ["a".repeat(65), false],
    ["a.b", false],
    ["a/b", false],
    ["a\\b", false],
    ["c:", false],
    ["a b", false],
    ["报告", false],
    ["A_z-9", true],
  ])("%j valid: %s", (id, ok) => expect(isAttachmentId(id)).toBe(ok));

  it("new ids follow the rule and the time prefix", () => {
    const id = newAttachmentId(1_700_000_000_000);
    expect(id).toMatch(/^a[0-9a-z]+_[0-9a-f]{12}$/);
    expect(id.startsWith("a" + (1_700_000_000_000).toString(36) + "_")).toBe(true);
    expect(isAttachmentId(id)).toBe(true);
  });
});
