import { describe, expect, it } from "vitest";
import {
  attachmentPublicView,
  bytesToBase64,
  fileFromContent,
  manageMessageView,
  readAttachmentContent,
  textWindow,
} from "./reading";

const enc = (s: string) => new TextEncoder().encode(s);

describe("textWindow", () => {
  const emoji = "a😀b"; // the emoji is two code units at 1..2
  it.each([
    ["plain window", "hello world", 0, 5, "hello", 5],
    ["last window", "hello", 3, 5, "lo", null],
    ["offset past the end", "hello", 99, 5, "", null],
    ["never ends inside a pair", emoji, 0, 2, "a", 1],
    ["the pair is read whole next", emoji, 1, 2, "😀", 3],
    ["a one-unit window still moves on", emoji, 1, 1, "😀", 3],
    ["default size is 1,000", "x".repeat(1500), 0, undefined, "x".repeat(1000), 1000],
  ])("%s", (_what, text, offset, size, content, next) => {
    expect(textWindow(text, offset, size)).toEqual({ content, encoding: "utf8", nextContentOffset: next });
  });

  it("reading window after window gives the text back", () => {
    const text = "前😀后".repeat(300);
    let offset: number | null = 0;
    let joined = "";
    while (offset !== null) {
      const w = textWindow(text, offset, 7);
      joined += w.content;
      offset = w.nextContentOffset;
    }
    expect(joined).toBe(text);
  });
});

describe("readAttachmentContent", () => {
  const png = Uint8Array.from({ length: 4000 }, (_, i) => (i * 7) & 0xff);

  it("reads JSON as text without an encoding", () => {
    expect(readAttachmentContent(enc('{"a":1}'), "application/json")).toEqual({
      content: '{"a":1}',
      encoding: "utf8",
      nextContentOffset: null,
    });
    expect(readAttachmentContent(enc("x"), "application/vnd.api+json; charset=utf-8")?.encoding).toBe("utf8");
  });

  it("reads a PNG as Base64 windows of 1,500 bytes", () => {
    const first = readAttachmentContent(png, "image/png")!;
    expect(first).toEqual({
      content: bytesToBase64(png.subarray(0, 1500)),
      encoding: "base64",
      nextContentOffset: 1500,
    });
    const last = readAttachmentContent(png, "image/png", undefined, 3000)!;
    expect(last.nextContentOffset).toBeNull();
    expect(atob(last.content).length).toBe(1000);
  });

  it("falls back to Base64 for textual types holding control characters or invalid UTF-8", () => {
    expect(readAttachmentContent(Uint8Array.of(0x41, 0x01), "text/plain")?.encoding).toBe("base64");
    expect(readAttachmentContent(Uint8Array.of(0xff, 0xfe, 0x41), "text/plain")?.encoding).toBe("base64");
  });

  it("honours an asked encoding", () => {
    expect(readAttachmentContent(Uint8Array.of(0x41, 0x01), "text/plain", "utf8")?.content).toBe("A\u0001");
    expect(readAttachmentContent(Uint8Array.of(0xff), "image/png", "utf8")).toBeNull();
    expect(readAttachmentContent(enc("hi"), "text/plain", "base64")).toEqual({
      content: "aGk=",
      encoding: "base64",
      nextContentOffset: null,
    });
  });

  it("keeps a byte-order mark as a character", () => {
    expect(readAttachmentContent(Uint8Array.of(0xef, 0xbb, 0xbf, 0x41), "text/plain")?.content).toBe("\ufeffA");
  });
});

describe("manageMessageView", () => {
  const messages = [
    { id: "m0", role: "assistant", text: "早上好" },
    { id: "m1", role: "user", text: "公开问题" },
    { id: "m2", role: "assistant", text: "公开回答" },
    { id: "m3", role: "assistant", text: "标了私密", private: true },
    { id: "m4", role: "user", text: "私密问题", private: true },
    { id: "m5", role: "assistant", text: "私密回答" },
    { id: "m6", role: "user", text: "又公开了" },
    { id: "m7", role: "assistant", text: "", ask: { question: "要几点?" } },
    { id: "m8", role: "assistant", text: "还在写", streaming: true },
    { id: "m9", role: "user", text: "排队中", queued: true },
    { id: "m10", role: "assistant", text: "已并入", absorbed: true },
    { id: "m11", role: "assistant", text: "" },
  ];

  it("leaves out private messages for ordinary callers", () => {
    expect(manageMessageView(messages, false).map((m) => m.id)).toEqual(["m1", "m2", "m6", "m7"]);
  });

  it("shows private ones to private callers, never unfinished or empty ones", () => {
    const view = manageMessageView(messages, true);
    expect(view.map((m) => m.id)).toEqual(["m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"]);
    expect(view[7]).toEqual({ id: "m7", role: "assistant", text: "要几点?" });
  });
});

describe("attachmentPublicView and fileFromContent", () => {
  it("leaves the blob id out", () => {
    const meta = {
      id: "a1",
      owner: { kind: "todo" as const, id: "t" },
      name: "n",
      bytes: 1,
      mime: "text/plain",
      addedAt: "2026-01-01T00:00:00.000Z",
      blobId: "b1",
    };
    expect(attachmentPublicView(meta)).toEqual({
      id: "a1",
      owner: meta.owner,
      name: "n",
      bytes: 1,
      mime: "text/plain",
      addedAt: meta.addedAt,
    });
  });

  it("decodes Base64 or encodes text", async () => {
    const b = fileFromContent("a.bin", "application/octet-stream", "AAEC", "base64")!;
    expect(b).toMatchObject({ name: "a.bin", type: "application/octet-stream", size: 3 });
    expect(new Uint8Array(await b.arrayBuffer())).toEqual(Uint8Array.of(0, 1, 2));
    expect(fileFromContent("t.txt", "text/plain", "报告", "utf8")?.size).toBe(6);
    expect(fileFromContent("x", "x", "###", "base64")).toBeNull();
  });
});
