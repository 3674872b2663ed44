"""The shell itself: windows from the application context, the page, the bridge, single instance."""
import json
import os
import re

from harness import BUILD, ROOT, check, desktop_test


def xprop(session, xid, *props):
    return session.run(["xprop", "-id", str(xid), *props]).stdout


@desktop_test
def test_windows_from_context(s):
    app = s.start()
    wins = s.wait_for(lambda: (lambda w: w if w["main"]["mapped"] else None)(app.windows()), "main is mapped")
    main, mini, focus = wins["main"], wins["mini"], wins["focus"]
    check((main["width"], main["height"]) == (1500, 760), "main is 1500x760: %s" % main)
    check(main["visible"] and main["decorated"] and main["resizable"], "main is shown with a frame")
    hints = xprop(s, main["xid"], "WM_NORMAL_HINTS")
    check("minimum size: 360 by 480" in hints, "main's minimum size is 360x480: " + hints)
    for w, size in ((mini, (656, 400)), (focus, (316, 96))):
        check(not w["visible"] and not w["mapped"], "%s is hidden at start" % w["label"])
        check((w["width"], w["height"]) == size, "%s size %s" % (w["label"], w))
        check(w["above"] and w["skipTaskbar"] and not w["decorated"] and not w["resizable"],
              "%s is undecorated, fixed, on top and off the taskbar: %s" % (w["label"], w))
    check(mini["focusOnMap"] and not focus["focusOnMap"], "focus is created without taking the keyboard focus")
    check(focus["acceptFocus"], "focus can still be focused later")
    for label, kind in (("main", "main"), ("mini", "mini"), ("focus", "focus")):
        got = s.wait_for(lambda: app.eval(label, "return document.getElementById('root').dataset.window"),
                         "%s has mounted" % label)
        check(got == kind, "%s page routes to %s, got %s" % (label, kind, got))


@desktop_test
def test_page_from_embedded_table(s):
    app = s.start()
    served = app.eval("main", """
        const r = await fetch('app://localhost/index.html');
        const again = await (await fetch('app://localhost/some/route')).text();
        const text = await r.text();
        return {csp: r.headers.get('content-security-policy'), type: r.headers.get('content-type'),
                text, again};
    """)
    with open(os.path.join(ROOT, "dist", "index.html"), encoding="utf-8") as f:
        built = f.read()
    check(served["text"] == built, "the served page equals the build output")
    check(served["again"] == built, "an unknown path serves the page too")
    check(served["type"].startswith("text/html"), "content type " + served["type"])
    check(served["csp"] == "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
          "connect-src 'self' ipc: http://ipc.localhost https: http://localhost:* http://127.0.0.1:*",
          "the page carries the exact policy: %r" % served["csp"])
    assets = sorted(os.listdir(os.path.join(ROOT, "dist", "assets")))
    for name in assets:
        same = app.eval("main", """
            const r = await fetch('app://localhost/assets/%s');
            const bytes = new Uint8Array(await r.arrayBuffer());
            return {size: bytes.length, type: r.headers.get('content-type')};
        """ % name)
        size = os.path.getsize(os.path.join(ROOT, "dist", "assets", name))
        check(same["size"] == size, "%s served whole (%s vs %s)" % (name, same["size"], size))


@desktop_test
def test_bridge_round_trips(s):
    app = s.start()
    check(app.invoke("main", "get_active_hotkey") in ({"ok": "Alt+Space"}, {"ok": "Ctrl+Alt+Space"}, {"ok": ""}),
          "a JSON command answers")
    check(app.invoke("main", "Get_active_hotkey") == {"error": "Command Get_active_hotkey not found"},
          "mis-cased names are not found")
    raw = app.eval("main", """
        try { await window.__NYSK__.invoke('set_mini_pos', new Uint8Array([1, 2, 3])); return 'answered'; }
        catch (e) { return String(e); }""")
    check(raw == "command set_mini_pos expected a value for key pos but the IPC call used a bytes payload",
          "a raw body reaches the decoder: " + raw)
    mem = app.invoke("mini", "process_memory_mb")
    check(isinstance(mem.get("ok"), int) and mem["ok"] > 0, "a command from mini answers: %s" % mem)
    # An event from one window reaches another.
    app.eval("mini", "window.__got = []; window.__NYSK__.listen('nysk://test-ping', p => window.__got.push(p)); return 1")
    app.eval("main", "await window.__NYSK__.emit('nysk://test-ping', {n: 7}); return 1")
    got = s.wait_for(lambda: app.eval("mini", "return window.__got.length ? window.__got : null"),
                     "mini receives main's event")
    check(got == [{"n": 7}], "payload arrives whole: %s" % got)
    denied = app.invoke("main", "plugin:process|exit")
    check("not allowed" in denied.get("error", ""), "process exit is not granted: %s" % denied)
    denied = app.invoke("main", "plugin:nysk-notify|sync_reminders", {"items": []})
    check("not allowed" in denied.get("error", ""), "nysk-notify is not granted: %s" % denied)


@desktop_test
def test_small_commands_know_their_window_and_want_the_key(s):
    app = s.start()
    with open(os.path.join(ROOT, "config", "context.json"), encoding="utf-8") as f:
        titles = {w["label"]: w["title"] for w in json.load(f)["windows"]}
    for label, title in titles.items():
        got = app.invoke(label, "plugin:window|title")
        check(got == {"ok": title}, "%s is known as the caller: %s" % (label, got))
    # A message posted past the page's bridge needs this launch's key, from the top page or a subframe.
    post = """
        const post = (w, m) => w.webkit.messageHandlers.nysk.postMessage(m).then(String, e => 'rejected ' + e);
        const f = document.createElement('iframe');
        const loaded = new Promise(r => f.addEventListener('load', r, {once: true}));
        f.src = 'about:blank';
        document.body.appendChild(f);
        await loaded;
        const out = [
          await post(window, {cmd: 'get_active_hotkey', body: '{}'}),
          await post(window, {key: '00000000000000000000000000000000', cmd: 'get_active_hotkey', body: '{}'}),
          await post(window, 'get_active_hotkey'),
          await post(f.contentWindow, {cmd: 'get_active_hotkey', body: '{}'}),
        ];
        f.remove();
        return out"""
    refused = "!caller is not one of this program's pages"
    for label in ("main", "mini"):
        got = app.eval(label, post)
        check(got == [refused] * 4, "%s: keyless, wrong-key and odd messages are refused: %s" % (label, got))
    check(app.invoke("main", "get_active_hotkey").get("ok") is not None, "the bridge still works")


@desktop_test
def test_foreign_pages_get_no_bridge(s):
    import http.server
    import threading
    hits = []

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hits.append(self.path)
            body = b"<script>document.title = typeof window.__NYSK__</script>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    foreign = "http://127.0.0.1:%d/page.html" % server.server_port
    try:
        app = s.start()
        # Neither the shell nor a script can take a window to another origin.
        app.request({"op": "load", "window": "main", "uri": foreign})
        app.eval("main", "location.href = %r; return 1" % foreign)
        app.eval("main", "window.open(%r); return 1" % foreign)
        check(app.eval("main", "return location.origin") == "app://localhost", "the page stays on our origin")
        check(app.windows()["main"]["uri"].startswith("app://localhost/"), "the view stays on our origin")
        # A frame of another origin is not loaded either (the policy allows only our own).
        app.eval("main", "const f = document.createElement('iframe'); f.src = %r; document.body.appendChild(f); "
                         "await new Promise(r => setTimeout(r, 0)); return 1" % foreign)
        check(app.invoke("main", "get_active_hotkey").get("ok") is not None, "the bridge still works")
        check(hits == [], "no foreign page was ever requested: %s" % hits)
        # Calls without this launch's key, or with a wrong one, are refused.
        for headers in ("{}", "{'x-nysk-key': '00000000000000000000000000000000'}"):
            status = app.eval("main", "return (await fetch('ipc://localhost/get_active_hotkey', "
                                      "{method: 'POST', body: '{}', headers: %s})).status" % headers)
            check(status == 403, "a call without the launch key is refused: %s" % status)
    finally:
        server.shutdown()


@desktop_test
def test_second_launch_focuses_main(s):
    app = s.start()
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is mapped")
    app.invoke("main", "plugin:window|hide", {"label": "main"})
    s.wait_for(lambda: not app.windows()["main"]["visible"], "main is hidden")
    entry = os.path.join(s.env["XDG_DATA_HOME"], "applications", "nysk-url-handler.desktop")
    with open(entry, encoding="utf-8") as f:
        check("MimeType=x-scheme-handler/nysk;" in f.read(), "nysk: links open the program")
    # A second launch, as a nysk: link starts it, brings main forward and ends.
    second = s.run([os.path.join(BUILD, "nysk"), "nysk://open"])
    check(second.returncode == 0, "the second launch ends with 0: %s" % second.stderr)
    s.wait_for(lambda: app.windows()["main"]["visible"], "main is shown again")
    check(app.proc.poll() is None, "the first instance keeps running")
