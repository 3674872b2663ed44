"""The shell under a hostile page: the top frame keeps its origin, deep or odd bodies get error
answers and the program lives on, only POST reaches a command, the user's folders are private."""
import json
import os
import stat

from harness import BLANK_FRAME, check, desktop_test

BRIDGE_WORKS = "return (await window.__NYSK__.invoke('get_active_hotkey')) !== undefined"


def on_our_page(app, label):
    return app.eval(label, "return location.origin === 'app://localhost' && document.readyState === 'complete' "
                           "&& !!window.__NYSK__ && !!document.getElementById('root')")


def back_on_our_page(s, app, label, loads_before, what):
    # Read from the shell first: a script sent into a page that is being replaced gets no answer.
    def settled():
        w = app.windows()[label]
        return w["loadsStarted"] > loads_before and not w["loading"] and w["uri"].startswith("app://localhost/")
    s.wait_for(settled, "%s's view is back on our origin after: %s" % (label, what))
    s.wait_for(lambda: on_our_page(app, label), "%s is on our page after: %s" % (label, what))


def refusals(app, label):
    return app.output().count("[bridge] %s: the top frame may not leave our origin for about:blank" % label)


def kept_our_page(s, app, label, start, what):
    """Runs `start` (Python) after marking the page; the load is refused and the same document stays."""
    s.wait_for(lambda: on_our_page(app, label), "%s is on our page before: %s" % (label, what))
    seen, loads = refusals(app, label), app.windows()[label]["loadsStarted"]
    mark = app.eval(label, "window.__kept = Math.random(); return window.__kept")
    start()
    s.wait_for(lambda: refusals(app, label) > seen, "%s refuses: %s" % (label, what))
    check(app.eval(label, "return window.__kept") == mark, "%s keeps its document after: %s" % (label, what))
    check(app.windows()[label]["loadsStarted"] == loads, "%s did not load again after: %s" % (label, what))


@desktop_test
def test_top_frame_never_goes_to_about_blank(s):
    app = s.start()
    attempts = [
        ("a script sets location", "location.href = 'about:blank'"),
        ("a script replaces location", "location.replace('about:blank')"),
        ("a script opens into itself", "window.open('about:blank', '_self')"),
        ("a srcdoc-like address", "location.href = 'about:srcdoc'"),
    ]
    for what, js in attempts:
        # Sent after the script has answered, so the answer is not lost should the page go.
        kept_our_page(s, app, "main", lambda: app.eval("main", "setTimeout(() => { %s }, 0); return 1" % js), what)
        check(app.eval("main", BRIDGE_WORKS), "the bridge works after: " + what)
    # A load asked of the view itself is refused the same way, in every window.
    for label in ("main", "mini", "focus"):
        kept_our_page(s, app, label, lambda: app.request({"op": "load", "window": label, "uri": "about:blank"}),
                      "a load of about:blank")
    check(app.eval("main", BRIDGE_WORKS), "the bridge still works")
    # With a subframe present the top frame's load cannot be told apart and passes; the page comes back.
    before = app.windows()["main"]["loadsStarted"]
    app.eval("main", "document.body.appendChild(document.createElement('iframe')); "
                     "setTimeout(() => { location.href = 'about:blank' }, 0); return 1")
    back_on_our_page(s, app, "main", before, "about:blank beside a subframe")
    check(app.eval("main", BRIDGE_WORKS), "the bridge works after the page came back")
    # A subframe may still be about:blank.
    inner = app.eval("main", BLANK_FRAME + """
        f.contentDocument.body.textContent = 'inner';
        const text = f.contentDocument.body.textContent + ' ' + f.contentWindow.location.href;
        f.remove();
        return text""")
    check(inner == "inner about:blank", "an about:blank subframe loads: %s" % inner)


@desktop_test
def test_deep_and_odd_bodies_get_error_answers(s):
    app = s.start()
    # The page's own bridge sends the body; JSON.stringify is swapped so it carries raw text.
    send = """
        const orig = JSON.stringify;
        JSON.stringify = () => %s;
        try { await window.__NYSK__.invoke(%s, {}); return 'answered'; }
        catch (e) { return String(e); }
        finally { JSON.stringify = orig; }"""
    deep = "'{\"junk\":' + '['.repeat(100000) + ']'.repeat(100000) + '}'"
    for cmd in ("get_active_hotkey", "set_tray_today", "plugin:event|emit", "plugin:sql|execute", "set_mini_pos"):
        got = app.eval("main", send % (deep, json.dumps(cmd)))
        check(got == "command %s has a JSON body nested deeper than 64 levels" % cmd, "%s: %s" % (cmd, got))
        check(app.proc.poll() is None, "the program lives after a deep body to " + cmd)
    for body in ("42", "null", "[]", '"x"'):
        got = app.eval("main", send % (json.dumps(body), json.dumps("get_active_hotkey")))
        check(got.startswith("invalid args for command `get_active_hotkey`: invalid type:") and got.endswith(
            "expected a map"), "a %s body is an argument error: %s" % (body, got))
    check(app.eval("main", BRIDGE_WORKS), "the bridge still answers")
    # Only POST carries a command; other methods are refused before anything else.
    for method in ("GET", "PUT", "DELETE"):
        status = app.eval("main", "return (await fetch('ipc://localhost/get_active_hotkey', {method: %s})).status"
                          % json.dumps(method))
        check(status == 405, "%s is refused: %s" % (method, status))


@desktop_test
def test_data_and_cache_folders_are_private(s):
    data = s.data_dir
    cache = os.path.join(s.env["XDG_CACHE_HOME"], "app.nysk.desktop")
    # An older start left them open to everyone; this start tightens them.
    os.makedirs(data, mode=0o755)
    os.chmod(data, 0o755)
    app = s.start()
    for folder in (data, cache):
        mode = stat.S_IMODE(os.stat(folder).st_mode)
        check(mode == 0o700, "%s is 0700: %o" % (folder, mode))
    check(app.eval("main", BRIDGE_WORKS), "the program runs")
