// @vitest-environment node
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { attachmentZipName, buildAttachmentsZip, clearAttachmentBlobs } from "./exportZip";
import { MemoryBlobStore } from "./memoryBlobStore";
import type { AttachmentMeta } from "./meta";
import { memoryKv } from "./ports";
import { buildZip, crc32, dosDateTime } from "./zip";

const enc = (s: string) => new TextEncoder().encode(s);
const dec = (b: Uint8Array) => new TextDecoder().decode(b);

interface ReadEntry {
  name: string;
  flags: number;
  method: number;
  time: number;
  date: number;
  crc: number;
  data: Uint8Array;
}

/** Reads a stored archive back through its central directory, checking each local header agrees. */
function readZip(zip: Uint8Array): ReadEntry[] {
  const v = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;
  expect(v.getUint32(end, true)).toBe(0x06054b50);
  const count = v.getUint16(end + 10, true);
  expect(v.getUint16(end + 8, true)).toBe(count);
  const dirSize = v.getUint32(end + 12, true);
  let at = v.getUint32(end + 16, true);
  expect(at + dirSize).toBe(end);
  const out: ReadEntry[] = [];
  for (let i = 0; i < count; i++) {
    expect(v.getUint32(at, true)).toBe(0x02014b50);
    expect(v.getUint16(at + 4, true)).toBe((3 << 8) | 20); // made on Unix, version 2.0
    expect(v.getUint16(at + 6, true)).toBe(20);
    const nameLen = v.getUint16(at + 28, true);
    expect(v.getUint16(at + 30, true)).toBe(0);
    expect(v.getUint16(at + 32, true)).toBe(0);
    expect(v.getUint32(at + 38, true) >>> 16).toBe(0o100644);
    const local = v.getUint32(at + 42, true);
    const size = v.getUint32(at + 24, true);
    expect(v.getUint32(at + 20, true)).toBe(size);
    const name = dec(zip.subarray(at + 46, at + 46 + nameLen));
    expect(v.getUint32(local, true)).toBe(0x04034b50);
    expect(v.getUint16(local + 4, true)).toBe(20);
    for (const [c, l] of [
      [8, 6],
      [10, 8],
      [12, 10],
      [14, 12],
      [16, 14],
      [20, 18],
      [24, 22],
    ])
      expect(v.getUint16(local + l, true)).toBe(v.getUint16(at + c, true));
    expect(v.getUint16(local + 28, true)).toBe(0);
    const dataAt = local + 30 + v.getUint16(local + 26, true);
    out.push({
      name,
      flags: v.getUint16(at + 8, true),
      method: v.getUint16(at + 10, true),
      time: v.getUint16(at + 12, true),
      date: v.getUint16(at + 14, true),
      crc: v.getUint32(at + 16, true),
      data: zip.subarray(dataAt, dataAt + size),
    });
    at += 46 + nameLen;
  }
  return out;
}

const dir = mkdtempSync(join(tmpdir(), "nysk-zip-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function unzip(zip: Uint8Array, ...args: string[]): string {
  const file = join(dir, "t" + Math.random().toString(36).slice(2) + ".zip");
  writeFileSync(file, zip);
  return execFileSync("unzip", [...args, file], { encoding: "utf8" });
}

describe("crc32", () => {
  it("matches the check value", () => {
    expect(crc32(enc("123456789"))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array())).toBe(0);
  });
});

describe("dosDateTime", () => {
  it("packs local time and clamps years before 1980", () => {
    const d = new Date(2026, 11, 21, 13, 45, 59);
    expect(dosDateTime(d)).toEqual({ time: (13 << 11) | (45 << 5) | 29, date: (46 << 9) | (12 << 5) | 21 });
    expect(dosDateTime(new Date(1975, 5, 3, 0, 0, 0)).date).toBe((0 << 9) | (6 << 5) | 3);
  });
});

describe("buildZip", () => {
  const entries = [
    { name: "index.json", data: enc('{"a":1}'), mtime: new Date(2026, 0, 2, 3, 4, 6) },
    { name: "dir/报告 1.txt", data: enc("123456789"), mtime: new Date(1970, 0, 1, 12, 0, 0) },
    { name: "empty", data: new Uint8Array(), mtime: new Date(2030, 6, 7) },
    { name: "a/b/c.txt", data: enc("slashes"), mtime: new Date(1979, 11, 31, 23, 59, 58) },
    { name: "bin", data: Uint8Array.from({ length: 70_000 }, (_, i) => (i * 31) & 0xff), mtime: new Date() },
  ];
  const zip = buildZip(entries);

  it("writes stored entries with UTF-8 names, CRCs and DOS dates", () => {
    const read = readZip(zip);
    expect(read.map((e) => e.name)).toEqual(entries.map((e) => e.name));
    for (const [i, e] of read.entries()) {
      expect(e.flags).toBe(0x0800);
      expect(e.method).toBe(0);
      expect(e.crc).toBe(crc32(entries[i].data));
      expect([...e.data]).toEqual([...entries[i].data]);
      expect({ time: e.time, date: e.date }).toEqual(dosDateTime(entries[i].mtime));
    }
    expect(read[1].crc).toBe(0xcbf43926);
    expect(read[1].date >> 9).toBe(0);
  });

  it("passes unzip -t, and unzip and Python's zipfile read the Chinese names and bytes", () => {
    expect(unzip(zip, "-t")).toContain("No errors detected");
    const file = join(dir, "x.zip");
    writeFileSync(file, zip);
    const utf8 = { ...process.env, LC_ALL: "C.UTF-8" };
    const listed = execFileSync("unzip", ["-Z1", file], { encoding: "utf8", env: utf8 }).split("\n").filter(Boolean);
    expect(listed).toEqual(entries.map((e) => e.name));
    expect(execFileSync("unzip", ["-l", file], { encoding: "utf8", env: utf8 })).toContain("dir/报告 1.txt");
    expect(execFileSync("unzip", ["-p", file, "dir/报告 1.txt"], { encoding: "utf8", env: utf8 })).toBe("123456789");
    const py = [
      "import sys, zipfile",
      "z = zipfile.ZipFile(sys.argv[1])",
      "assert z.testzip() is None",
      "print('\\n'.join(i.filename + '|' + str(i.create_system) + '|' + str(i.file_size) for i in z.infolist()))",
    ].join("\n");
    const rows = execFileSync("python3", ["-c", py, file], { encoding: "utf8", env: utf8 }).trim().split("\n");
    expect(rows).toEqual(entries.map((e) => e.name + "|3|" + e.data.length));
  });

  it("an empty archive is just the end record", () => {
    const empty = buildZip([]);
    expect(empty.length).toBe(22);
    expect(readZip(empty)).toEqual([]);
  });
});

describe("buildAttachmentsZip", () => {
  const now = new Date(2026, 11, 21, 10, 0, 0);
  const meta = (id: string, name: string, extra: Partial<AttachmentMeta> = {}): AttachmentMeta => ({
    id,
    owner: { kind: "todo", id: "t1" },
    name,
    bytes: 3,
    mime: "text/plain",
    addedAt: new Date(2025, 2, 4, 5, 6, 8).toISOString(),
    ...extra,
  });

  it("gives no archive when there is nothing", async () => {
    expect(await buildAttachmentsZip(memoryKv(), new MemoryBlobStore(), now)).toBeNull();
  });

  it("puts index.json first, names entries by key and lists what is missing", async () => {
    const kv = memoryKv();
    const blobs = new MemoryBlobStore();
    const items = [
      meta("a1", "a/b\\c.txt"),
      meta("a2", "same.txt"),
      meta("a3", "same.txt"),
      meta("a4", "replaced.md", { blobId: "b4" }),
      meta("a5", "gone.bin"),
    ];
    await kv.set("attachments", items);
    for (const key of ["a1", "a2", "a3", "b4", "stray"]) await blobs.write(key, enc(key + "!"));
    // An unreadable blob: listed, but reading gives nothing.
    const store = Object.assign(Object.create(blobs), {
      list: async () => [...(await blobs.list()), "broken"],
      read: async (key: string) => (key === "broken" ? null : blobs.read(key)),
    });
    const result = await buildAttachmentsZip(kv, store, now);
    expect(result).not.toBeNull();
    const { count, bytes, missing } = result!;
    expect(count).toBe(5);
    expect(missing).toEqual(["a5", "broken"]);
    expect(unzip(bytes, "-t")).toContain("No errors detected");
    const read = readZip(bytes);
    expect(read.map((e) => e.name)).toEqual([
      "index.json",
      "a1__a_b_c.txt",
      "a2__same.txt",
      "a3__same.txt",
      "b4__replaced.md",
      "stray__stray",
    ]);
    const index = JSON.parse(dec(read[0].data));
    expect(index).toEqual({ app: "nysk", kind: "attachments", exportedAt: now.toISOString(), items, missing });
    expect(dec(read[0].data)).toBe(JSON.stringify(index, null, 2));
    expect(dec(read[4].data)).toBe("b4!");
    expect({ time: read[1].time, date: read[1].date }).toEqual(dosDateTime(new Date(items[0].addedAt)));
    expect({ time: read[5].time, date: read[5].date }).toEqual(dosDateTime(now));
  });

  it("names", () => {
    expect(attachmentZipName("k1", "x//y\\\\z")).toBe("k1__x_y_z");
    expect(attachmentZipName("k1")).toBe("k1__k1");
    expect(attachmentZipName("k1", "")).toBe("k1__k1");
  });

  it("clearAttachmentBlobs empties both and counts the blobs", async () => {
    const kv = memoryKv();
    const blobs = new MemoryBlobStore();
    await kv.set("attachments", [meta("a1", "x")]);
    await blobs.write("a1", enc("1"));
    await blobs.write("a2", enc("2"));
    expect(await clearAttachmentBlobs(kv, blobs)).toBe(2);
    expect(await blobs.list()).toEqual([]);
    expect(await kv.get("attachments")).toEqual([]);
  });
});
