import { afterEach, describe, expect, it, vi } from "vitest";
import { downloadBlob, openAttachment } from "./download";
import { attachmentKindOf } from "./kinds";
import { freshAttachments } from "./testing";

describe("attachmentKindOf", () => {
  it.each([
    ["image/heic", "x", "image"],
    ["audio/ogg", "x", "audio"],
    ["video/mp4", "x", "video"],
    ["application/pdf", "x", "pdf"],
    ["text/csv", "x.txt", "sheet"],
    ["text/xml", "x", "code"],
    ["application/json", "x", "code"],
    ["application/gzip", "x", "archive"],
    ["text/markdown", "x.py", "text"],
    ["application/octet-stream", "Report.XLSX", "sheet"],
    ["", "script.sh", "code"],
    ["", "a.tar.gz", "archive"],
    ["", ".png", "other"],
    ["", "noext", "other"],
    ["", "a.unknown", "other"],
  ])("%s %s -> %s", (mime, name, kind) => expect(attachmentKindOf(mime, name)).toBe(kind));
});

describe("downloadBlob and openAttachment", () => {
  afterEach(() => vi.useRealTimers());

  it("downloads through an object address released after 4 s", async () => {
    vi.useFakeTimers();
    const create = vi.fn(() => "blob:x");
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const clicks: { href: string; download: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download });
    });
    downloadBlob("导出.zip", Uint8Array.of(1, 2), "application/zip");
    expect(clicks).toEqual([{ href: "blob:x", download: "导出.zip" }]);
    expect((create.mock.calls[0] as unknown as [Blob])[0].type).toBe("application/zip");
    await vi.advanceTimersByTimeAsync(3_999);
    expect(revoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(revoke).toHaveBeenCalledWith("blob:x");

    // Without a native open, an attachment is downloaded under its name from its blob key.
    const env = freshAttachments();
    await env.blobs.write("b1", Uint8Array.of(9));
    await openAttachment({
      id: "a1",
      blobId: "b1",
      owner: { kind: "todo", id: "t" },
      name: "a.txt",
      bytes: 1,
      mime: "text/plain",
      addedAt: "",
    });
    expect(clicks[1].download).toBe("a.txt");
    click.mockRestore();
  });
});
