"""Two programs, each on its own display, session bus and data folder, signed in to one account of
the loopback cloud fake: an item made in one appears in the other; the first keeps its refresh token
in the session's keyring, the second (no keyring) in its page."""
import json
import os
import subprocess
import threading

from harness import BUILD, ROOT, Session, check, desktop_test
from test_keyring import start_keyring

CLOUD_PORT = 18793
CLOUD = "http://127.0.0.1:%d" % CLOUD_PORT
_build_lock = threading.Lock()
_cloud_build = None


def cloud_build():
    """The program with the fake's address as its cloud base, its front end built into its own folder."""
    global _cloud_build
    with _build_lock:
        if _cloud_build:
            return _cloud_build
        d = os.path.join(BUILD, "cloud-test")
        dist = os.path.join(d, "dist")
        subprocess.run(["cmake", "-S", ROOT, "-B", d, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DNYSK_DIST_DIR=" + dist],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", d, "--target", "nysk", "-j", str(os.cpu_count() or 4)], check=True,
                       stdout=subprocess.DEVNULL, env={**os.environ, "NYSK_CLOUD_BASE": CLOUD})
        names = [n for n in os.listdir(os.path.join(dist, "assets")) if n.startswith("app-") and n.endswith(".js")]
        _cloud_build = (os.path.join(d, "nysk"), "const m = await import(%s);\n" % json.dumps("/assets/" + names[0]))
        return _cloud_build


def sign_in(app, entry, phone):
    """The code flow of the account store; a new number signs up."""
    return app.eval("main", entry + """
        const a = m.useAccount.getState();
        await a.sendCode(%s);
        await a.login(%s, "246810");
        if (m.useAccount.getState().pendingIdentity) await m.useAccount.getState().signupFirstTime();
        m.useApp.getState().setPrefs({ syncEnabled: true });
        return m.useAccount.getState().authed;
    """ % (json.dumps(phone), json.dumps(phone)))


def todo_titles(app, entry):
    return app.eval("main", entry + "return m.useSchedule.getState().todos.map((t) => t.title)")


def sync_status(app, entry):
    return app.eval("main", entry + "return m.useSyncStatus.getState().status")


@desktop_test
def test_an_item_made_in_one_program_reaches_the_other(s):
    program, entry = cloud_build()
    fake = subprocess.Popen(["node", os.path.join(ROOT, "scripts", "fakes", "cloudFake.mjs"), str(CLOUD_PORT)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    other = None
    try:
        check(fake.stdout.readline().decode().strip() == CLOUD, "the cloud fake listens on its port")
        start_keyring(s)
        a = s.start(program=program)
        s.wait_for(lambda: a.eval("main", entry + "return m.useSchedule.getState().hydrated"), "A has loaded")
        check(sign_in(a, entry, "13912345678") is True, "A signed up")
        s.wait_for(lambda: sync_status(a, entry)["lastOkAt"], "A's first pass (nothing on the device: no question)")
        a.eval("main", entry + "m.useSchedule.getState().addDraft({ kind: 'todo', title: '从 A 来的待办' }); return true")
        s.wait_for(lambda: (sync_status(a, entry) or {}).get("pushedTotal", 0) >= 1, "A pushed its to-do")
        stored = a.eval("main", "return [localStorage.getItem('nysk_token') !== null, localStorage.getItem('nysk_refresh')]")
        check(stored == [True, None], "A's page keeps the access token only: %s" % stored)
        kept = a.invoke("main", "keyring_refresh_token", {"op": "get"})
        check(isinstance(kept.get("ok"), str) and kept["ok"].startswith("rt-"), "A's refresh token is in the keyring")

        other = Session()
        b = other.start(program=program)
        other.wait_for(lambda: b.eval("main", entry + "return m.useSchedule.getState().hydrated"), "B has loaded")
        check(sign_in(b, entry, "13912345678") is True, "B signed in to the same account")
        other.wait_for(lambda: sync_status(b, entry)["lastOkAt"], "B's first pass")
        other.wait_for(lambda: "从 A 来的待办" in todo_titles(b, entry), "B pulled A's to-do")
        refresh = b.eval("main", "return localStorage.getItem('nysk_refresh')")
        check(isinstance(refresh, str) and refresh.startswith("rt-"), "without a keyring B keeps it in the page")

        pushed = sync_status(b, entry)["pushedTotal"]
        b.eval("main", entry + """
            const t = m.useSchedule.getState().todos.find((x) => x.title === '从 A 来的待办');
            m.useSchedule.getState().toggleTodo(t.id);
            return true""")
        other.wait_for(lambda: sync_status(b, entry)["pushedTotal"] > pushed, "B pushed the tick")
        # a change on A starts its next pass, which pulls B's tick
        a.eval("main", entry + "m.useSchedule.getState().addDraft({ kind: 'todo', title: 'A 的第二条' }); return true")
        s.wait_for(lambda: a.eval("main", entry + """
            return m.useSchedule.getState().todos.some((x) => x.title === '从 A 来的待办' && x.done)"""),
                   "A sees the to-do ticked on B")
    finally:
        if other:
            other.close()
        fake.terminate()
        fake.wait()
