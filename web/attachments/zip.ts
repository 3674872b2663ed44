// A stored (uncompressed) ZIP archive with UTF-8 names.
export interface ZipEntry {
  name: string;
  data: Uint8Array;
  /** Defaults to the archive's `now`. */
  mtime?: Date;
}

let crcTable: Uint32Array | null = null;

function table(): Uint32Array {
  if (crcTable) return crcTable;
  crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  return crcTable;
}

export function crc32(data: Uint8Array): number {
  const t = table();
  let crc = 0xffffffff;
  for (let i = 0; i < data.length; i++) crc = t[(crc ^ data[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

/** DOS time and date of a local time; years before 1980 are written as 1980. */
export function dosDateTime(d: Date): { time: number; date: number } {
  const time = (d.getHours() << 11) | (d.getMinutes() << 5) | Math.floor(d.getSeconds() / 2);
  const date = ((Math.max(1980, d.getFullYear()) - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate();
  return { time, date };
}

const UTF8_NAMES = 0x0800;
const VERSION = 20;
// Made on Unix (host 3), so unzip takes the names as the UTF-8 the flag says, not as DOS code pages.
const MADE_BY = (3 << 8) | VERSION;
// A regular file, rw-r--r--, in the high half of the external attributes.
const UNIX_FILE_ATTRS = (0o100644 << 16) >>> 0;

export function buildZip(entries: readonly ZipEntry[], now: Date = new Date()): Uint8Array {
  const encoder = new TextEncoder();
  const parts = entries.map((e) => ({
    data: e.data,
    nameBytes: encoder.encode(e.name),
    crc: crc32(e.data),
    ...dosDateTime(e.mtime ?? now),
  }));
  const localSize = parts.reduce((n, p) => n + 30 + p.nameBytes.length + p.data.length, 0);
  const centralSize = parts.reduce((n, p) => n + 46 + p.nameBytes.length, 0);
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v: number) => {
    view.setUint16(at, v, true);
    at += 2;
  };
  const u32 = (v: number) => {
    view.setUint32(at, v >>> 0, true);
    at += 4;
  };
  const bytes = (b: Uint8Array) => {
    out.set(b, at);
    at += b.length;
  };
  // The fields a local header and its central-directory entry share: flags through extra length.
  const sharedFields = (p: (typeof parts)[number]) => {
    u16(UTF8_NAMES);
    u16(0);
    u16(p.time);
    u16(p.date);
    u32(p.crc);
    u32(p.data.length);
    u32(p.data.length);
    u16(p.nameBytes.length);
    u16(0);
  };
  const offsets: number[] = [];
  for (const p of parts) {
    offsets.push(at);
    u32(0x04034b50);
    u16(VERSION);
    sharedFields(p);
    bytes(p.nameBytes);
    bytes(p.data);
  }
  const centralStart = at;
  parts.forEach((p, i) => {
    u32(0x02014b50);
    u16(MADE_BY);
    u16(VERSION);
    sharedFields(p);
    u16(0);
    u16(0);
    u16(0);
    u32(UNIX_FILE_ATTRS);
    u32(offsets[i]);
    bytes(p.nameBytes);
  });
  const centralEnd = at;
  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(parts.length);
  u16(parts.length);
  u32(centralEnd - centralStart);
  u32(centralStart);
  u16(0);
  return out;
}
