"""Attachments through the real bridge: bytes on disk, read back, and an export ZIP saved as a download."""
import hashlib
import json
import os
import subprocess
import tempfile

from harness import BLANK_FRAME, ENTRY, ROOT, check, desktop_test

TEN_MB = 10 * 1024 * 1024

# The same bytes on both sides: byte i is the top byte of i * 2654435761 (mod 2^32).
PAGE_BYTES = "const make = (n) => { const b = new Uint8Array(n); for (let i = 0; i < n; i++) " \
             "b[i] = Math.imul(i, 2654435761) >>> 24; return b; };"


def expected_bytes(n):
    return bytes(((i * 2654435761) & 0xFFFFFFFF) >> 24 for i in range(n))


_bundle = None


def page_bundle():
    """The attachment export code of web/attachments as one script for the page (global `nyskAttachments`)."""
    global _bundle
    if _bundle is None:
        with tempfile.TemporaryDirectory() as tmp:
            entry = os.path.join(tmp, "entry.ts")
            out = os.path.join(tmp, "bundle.js")
            src = os.path.join(ROOT, "web", "attachments")
            with open(entry, "w") as f:
                f.write('export { buildAttachmentsZip } from "%s/exportZip";\n' % src)
                f.write('export { downloadBlob } from "%s/download";\n' % src)
                f.write('export { NativeBlobStore } from "%s/nativeBlobStore";\n' % src)
                f.write('export { memoryKv } from "%s/ports";\n' % src)
            subprocess.run(["npx", "rolldown", entry, "--format", "iife", "--name", "nyskAttachments",
                            "--platform", "browser", "--file", out], cwd=ROOT, check=True, capture_output=True)
            with open(out) as f:
                _bundle = f.read()
    return _bundle


@desktop_test
def test_ten_megabytes_round_trip(s):
    app = s.start()
    # These bytes have no metadata: a toast on screen holds the orphan collector off them.
    app.eval("main", ENTRY + "m.useToasts.getState().push({ text: '测试', actionLabel: '好', onAction() {} });"
                     "return true")
    result = app.eval("main", PAGE_BYTES + """
        const bytes = make(%d);
        const wrote = await window.__NYSK__.invoke("attachment_write", bytes, {headers: {"x-id": "big_1"}});
        const back = new Uint8Array(await window.__NYSK__.invoke("attachment_read", {id: "big_1"}));
        let mismatches = 0;
        for (let i = 0; i < bytes.length; i++) if (back[i] !== bytes[i]) mismatches++;
        const list = await window.__NYSK__.invoke("attachment_list");
        return {wrote, length: back.length, mismatches, list};
    """ % TEN_MB)
    check(result["wrote"] is None, "the write answers null: %s" % result)
    check(result["length"] == TEN_MB and result["mismatches"] == 0, "the read gives the same bytes: %s" % result)
    check(result["list"] == ["big_1"], "the listing has the one id: %s" % result["list"])
    folder = os.path.join(s.data_dir, "attachments")
    with open(os.path.join(folder, "big_1"), "rb") as f:
        on_disk = f.read()
    check(hashlib.sha256(on_disk).digest() == hashlib.sha256(expected_bytes(TEN_MB)).digest(),
          "the file on disk holds exactly the page's bytes (%d bytes)" % len(on_disk))
    check([n for n in os.listdir(folder) if n.endswith(".part")] == [], "no partial file is left: %s" % os.listdir(folder))

    errors = app.eval("main", """
        const tryIt = async (f) => { try { await f(); return null; } catch (e) { return String(e); } };
        return [
            await tryIt(() => window.__NYSK__.invoke("attachment_write", new Uint8Array([1]))),
            await tryIt(() => window.__NYSK__.invoke("attachment_write", {id: "x"}, {headers: {"x-id": "x"}})),
            await tryIt(() => window.__NYSK__.invoke("attachment_write", new Uint8Array([1]), {headers: {"x-id": "../x"}})),
            await tryIt(() => window.__NYSK__.invoke("attachment_read", {id: "nope"})),
        ];
    """)
    check(errors[0] == "缺少 x-id 请求头", "no header: %s" % errors[0])
    check(errors[1] == "附件要按原始字节传,不许走 JSON", "JSON body: %s" % errors[1])
    check(errors[2] == "附件 id 不合法: ../x", "bad id: %s" % errors[2])
    check(errors[3].startswith("读附件失败: "), "missing file: %s" % errors[3])


@desktop_test
def test_export_zip_download_passes_unzip(s):
    app = s.start()
    script = page_bundle() + """
        const { buildAttachmentsZip, downloadBlob, NativeBlobStore, memoryKv } = nyskAttachments;
        const blobs = new NativeBlobStore();
        const kv = memoryKv();
        const enc = new TextEncoder();
        await blobs.write("a1", enc.encode("第一份"));
        await blobs.write("a2", new Uint8Array(300000).map((_, i) => i & 0xff));
        await kv.set("attachments", [
            {id: "a1", owner: {kind: "todo", id: "t1"}, name: "报告/初稿.txt", bytes: 9, mime: "text/plain",
             addedAt: "1975-05-01T08:00:00.000Z"},
            {id: "a2", owner: {kind: "event", id: "e1"}, name: "data.bin", bytes: 300000,
             mime: "application/octet-stream", addedAt: new Date().toISOString()},
            {id: "a3", owner: {kind: "event", id: "e1"}, name: "gone.txt", bytes: 1, mime: "text/plain",
             addedAt: new Date().toISOString()},
        ]);
        const zip = await buildAttachmentsZip(kv, blobs, new Date());
        window.__exportZip = zip.bytes;
        downloadBlob("栖禾附件.zip", zip.bytes, "application/zip");
        return {count: zip.count, missing: zip.missing, size: zip.bytes.length};
    """
    made = app.eval("main", script)
    check(made["count"] == 2 and made["missing"] == ["a3"], "two entries, a3 missing: %s" % made)
    downloads = os.path.join(s.env["HOME"], "Downloads")
    names = ["栖禾附件.zip", "栖禾附件 (1).zip"]

    def saved(count):
        try:
            return sorted(os.listdir(downloads)) == sorted(names[:count]) and all(
                os.path.getsize(os.path.join(downloads, n)) == made["size"] for n in names[:count])
        except OSError:
            return False

    s.wait_for(lambda: saved(1), "the export is saved in ~/Downloads")
    # The same name again never overwrites the first file.
    app.eval("main", page_bundle() + """
        nyskAttachments.downloadBlob("栖禾附件.zip", window.__exportZip, "application/zip");
        return null;
    """)
    s.wait_for(lambda: saved(2), "the second export is saved beside the first as 栖禾附件 (1).zip")
    for name in names:
        path = os.path.join(downloads, name)
        test = subprocess.run(["unzip", "-t", path], capture_output=True, text=True, errors="replace")
        check(test.returncode == 0 and "No errors detected" in test.stdout, "unzip -t %s: %s" % (name, test.stdout))
    listing = subprocess.run(["unzip", "-Z1", os.path.join(downloads, names[0])], capture_output=True).stdout
    check(listing.split(b"\n")[0] == b"index.json", "index.json comes first: %r" % listing)
    index = json.loads(subprocess.run(["unzip", "-p", os.path.join(downloads, names[0]), "index.json"],
                                      capture_output=True).stdout)
    check(index["app"] == "nysk" and index["missing"] == ["a3"] and len(index["items"]) == 3,
          "index.json describes the export: %s" % index)
    data = subprocess.run(["unzip", "-p", os.path.join(downloads, names[0]), "a2__data.bin"], capture_output=True)
    check(data.stdout == bytes(i & 0xFF for i in range(300000)), "the binary entry extracts unchanged")


# Records every bridge call that goes as a fetch or a script message while `body` runs.
SPY = """
    const seen = [];
    const realFetch = window.fetch;
    const handler = window.webkit.messageHandlers.nysk;
    const realPost = handler.postMessage;
    window.fetch = (url, init) => { seen.push("fetch " + url); return realFetch(url, init); };
    handler.postMessage = function (m) { seen.push("post " + String(m).split("\\n").pop()); return realPost.call(this, m); };
    try { %s } finally { window.fetch = realFetch; handler.postMessage = realPost; }
"""


@desktop_test
def test_bytes_go_through_the_extension_file_path(s):
    app = s.start()
    app.eval("main", ENTRY + "m.useToasts.getState().push({ text: '测试', actionLabel: '好', onAction() {} });"
                     "return true")
    result = app.eval("main", PAGE_BYTES + SPY % """
        const bytes = make(%d);
        const differs = (a, b) => a.length !== b.length || a.some((x, i) => x !== b[i]);
        await window.__NYSK__.invoke("attachment_write", bytes, {headers: {"x-id": "fd_1"}});
        const back = new Uint8Array(await window.__NYSK__.invoke("attachment_read", {id: "fd_1"}));
        // A view into a larger buffer writes its own bytes only; an ArrayBuffer writes whole.
        await window.__NYSK__.invoke("attachment_write", bytes.subarray(100, 300), {headers: {"x-id": "fd_2"}});
        await window.__NYSK__.invoke("attachment_write", bytes.slice(0, 7).buffer, {headers: {"x-id": "fd_3"}});
        await window.__NYSK__.invoke("attachment_write", new Uint8Array(0), {headers: {"x-id": "fd_4"}});
        const two = new Uint8Array(await window.__NYSK__.invoke("attachment_read", {id: "fd_2"}));
        const three = new Uint8Array(await window.__NYSK__.invoke("attachment_read", {id: "fd_3"}));
        const four = await window.__NYSK__.invoke("attachment_read", {id: "fd_4"});
        const list = await window.__NYSK__.invoke("attachment_list");
        return {seen, list, big: !differs(back, bytes), two: !differs(two, bytes.subarray(100, 300)),
                three: !differs(three, bytes.slice(0, 7)), four: four instanceof ArrayBuffer && four.byteLength === 0};
    """ % TEN_MB)
    check(result["big"] and result["two"] and result["three"] and result["four"],
          "every read gives back the bytes written: %s" % {k: v for k, v in result.items() if k != "seen"})
    check(result["list"] == ["fd_1", "fd_2", "fd_3", "fd_4"], "the listing: %s" % result["list"])
    # Neither the scheme nor a script message carried the bytes; the listing, a JSON command, did go as one.
    # (The page's own background calls may show up beside them.)
    carried = [c for c in result["seen"] if "attachment_read" in c or "attachment_write" in c]
    check(carried == [] and "post attachment_list" in result["seen"],
          "only the listing took the small-command path: %s" % result["seen"])
    folder = os.path.join(s.data_dir, "attachments")
    with open(os.path.join(folder, "fd_1"), "rb") as f:
        check(hashlib.sha256(f.read()).digest() == hashlib.sha256(expected_bytes(TEN_MB)).digest(),
              "the file on disk holds exactly the page's bytes")
    check([n for n in os.listdir(folder) if n.endswith(".part")] == [], "no partial file is left: %s" % os.listdir(folder))

    # Only our top-level page gets the function, and only the page script keeps it.
    frames = app.eval("main", BLANK_FRAME + """
        const inner = typeof f.contentWindow.__nyskFiles;
        f.remove();
        return {top: typeof window.__nyskFiles, inner};
    """)
    check(frames == {"top": "undefined", "inner": "undefined"}, "no page code reaches the function: %s" % frames)


@desktop_test
def test_links_and_failures_on_the_file_path(s):
    app = s.start()
    folder = os.path.join(s.data_dir, "attachments")
    check(app.eval("main", "return await window.__NYSK__.invoke('attachment_list')") == [], "the folder is empty")
    outside = os.path.join(s.root, "outside.txt")
    with open(outside, "w") as f:
        f.write("secret")
    for name in ("evil", "new1.part", "new2"):
        os.symlink(outside, os.path.join(folder, name))
    os.makedirs(os.path.join(folder, "dir", "inside"))
    got = app.eval("main", """
        const tryIt = async (f) => { try { return {ok: await f()}; } catch (e) { return {error: String(e)}; } };
        const bytes = new TextEncoder().encode("mine");
        return {
            evil: await tryIt(() => window.__NYSK__.invoke("attachment_read", {id: "evil"})),
            new1: await tryIt(() => window.__NYSK__.invoke("attachment_write", bytes, {headers: {"x-id": "new1"}})),
            new2: await tryIt(() => window.__NYSK__.invoke("attachment_write", bytes, {headers: {"x-id": "new2"}})),
            dir: await tryIt(() => window.__NYSK__.invoke("attachment_write", bytes, {headers: {"x-id": "dir"}})),
        };
    """)
    check(got["evil"].get("error", "").startswith("读附件失败: "), "a link is no attachment: %s" % got["evil"])
    check(got["new1"] == {"ok": None} and got["new2"] == {"ok": None}, "writes beside links land: %s" % got)
    for name in ("new1", "new2"):
        path = os.path.join(folder, name)
        check(not os.path.islink(path) and open(path).read() == "mine", "%s is a plain file of the page's bytes" % name)
    check(open(outside).read() == "secret", "the file outside is untouched")
    check(got["dir"].get("error", "").startswith("落附件失败: "), "a folder in the way fails the write: %s" % got["dir"])
    check([n for n in os.listdir(folder) if n.endswith(".part")] == [], "no partial file is left: %s" % os.listdir(folder))
