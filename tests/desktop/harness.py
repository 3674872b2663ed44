"""Desktop test harness: the real shell under Xvfb with a window manager, a session D-Bus
and fresh HOME / XDG folders per test. Tests wait for conditions, never for fixed times."""
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("NYSK_BUILD", os.path.join(ROOT, "build"))
# Guard against a hung program only: a condition not met by then fails the test.
HANG_GUARD_S = float(os.environ.get("NYSK_HANG_GUARD", "120"))

TESTS = []


def entry_script():
    """The page's shared services (the build's `app` script; the name carries the build's hash)."""
    assets = os.path.join(ROOT, "dist", "assets")
    names = [n for n in os.listdir(assets) if n.startswith("app-") and n.endswith(".js")] if os.path.isdir(assets) else []
    return "/assets/" + names[0] if len(names) == 1 else None


_entry = entry_script()
ENTRY = ("const m = await import(%s);\n" % json.dumps(_entry) if _entry
         else "throw new Error('the built front end (dist/assets/app-*.js) is missing or ambiguous');\n")
# Page script: an about:blank subframe `f`, loaded, in the page.
BLANK_FRAME = """
    const f = document.createElement('iframe');
    const loaded = new Promise(r => f.addEventListener('load', r, {once: true}));
    f.src = 'about:blank';
    document.body.appendChild(f);
    await loaded;
"""


def db_rows(s, query, args=()):
    con = sqlite3.connect(os.path.join(s.data_dir, "nysk.db"), timeout=30)
    try:
        return con.execute(query, args).fetchall()
    finally:
        con.close()


def stored_kv(s, key, empty=None):
    """The JSON document under `key` in the program's nysk.db; `empty` while the file or the key is missing."""
    if not os.path.exists(os.path.join(s.data_dir, "nysk.db")):
        return empty
    rows = db_rows(s, "SELECT value FROM kv WHERE key = ?", (key,))
    return json.loads(rows[0][0]) if rows else empty


def desktop_test(fn=None, *, notifications=False):
    """Marks a test. With notifications=True a notification daemon mock runs on the session bus."""
    def mark(f):
        f.notifications = notifications
        TESTS.append(f)
        return f
    return mark(fn) if fn else mark


class Failure(AssertionError):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


class Shell:
    """One running program and its test-control socket."""

    def __init__(self, session, args=(), extra_env=None, program=None, pages=("main", "mini", "focus")):
        self.session = session
        self.control_path = os.path.join(session.runtime_dir, "control-%d.sock" % len(session.shells))
        env = dict(session.env)
        env["NYSK_TEST_CONTROL"] = self.control_path
        env["NYSK_CONSOLE"] = os.environ.get("NYSK_CONSOLE_TEST", "1")
        if not env["NYSK_CONSOLE"]: del env["NYSK_CONSOLE"]
        env.update(extra_env or {})
        self.log_path = os.path.join(session.root, "shell-%d.log" % len(session.shells))
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([program or os.path.join(BUILD, "nysk"), *args], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.sock = None
        self.file = None
        session.shells.append(self)
        session.wait_for(self._connect, "the shell's control socket answers")
        for label in pages:
            session.wait_for(lambda: self.eval(label, "return location.origin === 'app://localhost' && "
                                                      "document.readyState === 'complete' && !!window.__NYSK__"),
                             "the %s page has loaded" % label)

    def _connect(self):
        if self.proc.poll() is not None:
            raise Failure("the shell exited with %s:\n%s" % (self.proc.returncode, self.output()))
        if not os.path.exists(self.control_path):
            return False
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(self.control_path)
        except OSError:
            return False
        self.sock = s
        self.file = s.makefile("rw", encoding="utf-8")
        return True

    def request(self, req):
        self.file.write(json.dumps(req) + "\n")
        self.file.flush()
        line = self.file.readline()
        if not line:
            raise Failure("the shell closed its control socket:\n" + self.output())
        return json.loads(line)

    def eval(self, window, js):
        """Runs `js` as an async function body in a window's page; returns its JSON value."""
        r = self.request({"op": "eval", "window": window, "js": js})
        if not r["ok"]:
            raise Failure("script in %s failed: %s" % (window, r["error"]))
        return r["value"]

    def invoke(self, window, cmd, args=None):
        """Calls a command through the page's bridge; returns {"ok": value} or {"error": text}."""
        return self.eval(window, "try { return {ok: await window.__NYSK__.invoke(%s, %s)} }"
                                 " catch (e) { return {error: String(e)} }" % (json.dumps(cmd), json.dumps(args or {})))

    def windows(self):
        r = self.request({"op": "windows"})
        return {w["label"]: w for w in r["value"]}

    def screenshot(self, label, name):
        """Takes a picture of the window `label` into build/screens/`name`; answers its path."""
        os.makedirs(os.path.join(BUILD, "screens"), exist_ok=True)
        shot = os.path.join(BUILD, "screens", name)
        xid = self.windows()[label]["xid"]
        self.session.wait_for(lambda: self.session.run(["import", "-window", str(xid), shot]).returncode == 0
                              and os.path.getsize(shot) > 0, "the picture %s is taken" % name)
        return shot

    def emit(self, event, payload=None):
        self.request({"op": "emit", "event": event, "payload": payload})

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self):
        self.session.wait_for(lambda: self.proc.poll() is not None, "the shell exits")
        return self.proc.returncode

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        if self.sock:
            self.sock.close()
        self.log.close()

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


class Session:
    """A display, a window manager, a session bus and fresh user folders."""

    def __init__(self, notifications=False):
        self.root = tempfile.mkdtemp(prefix="nysk-desktop-")
        self.home = os.path.join(self.root, "home")
        self.runtime_dir = os.path.join(self.root, "run")
        for d in (self.home, self.runtime_dir):
            os.makedirs(d, mode=0o700)
        self.procs = []
        self.shells = []
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "NYSK_"))}
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
        })
        self.env = env
        self.data_dir = os.path.join(env["XDG_DATA_HOME"], "app.nysk.desktop")
        self._start_display()
        self._start_bus()
        self.notify_mock = None
        if notifications:
            self.start_notification_daemon()

    def _spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _start_display(self):
        r, w = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                    pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        wm = [self._start_wm()]

        def wm_runs():
            if subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                              capture_output=True, text=True).stdout.find("window id") >= 0:
                return True
            if wm[0].poll() is not None:  # it gave up on a busy machine: start it again
                wm[0] = self._start_wm()
            return False

        self.wait_for(wm_runs, "the window manager runs")

    def _start_wm(self):
        return self._spawn(["openbox", "--sm-disable", "--config-file", self._openbox_config()],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _openbox_config(self):
        """The stock configuration without its Alt+Space window menu, so the program gets its default hotkey."""
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            rc = re.sub(r'<keybind key="A-space">.*?</keybind>', "", f.read(), flags=re.S)
        path = os.path.join(self.root, "openbox-rc.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(rc)
        return path

    def _start_bus(self):
        p = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = p.stdout.readline().decode().strip()

    def start_notification_daemon(self):
        """python-dbusmock's notification daemon; every call is logged to self.notify_log."""
        self.notify_log = os.path.join(self.root, "notify.log")
        self.notify_mock = self._spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                                        "notification_daemon", "--logfile", self.notify_log],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda: self.bus_has_name("org.freedesktop.Notifications"), "the notification daemon runs")

    def bus_has_name(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                             env=self.env, capture_output=True, text=True).stdout
        return "boolean true" in out

    def start(self, *args, **kw):
        return Shell(self, args, **kw)

    def run(self, args, **kw):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kw)

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + HANG_GUARD_S
        delay = 0.01
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("condition not met: " + what)
            time.sleep(delay)
            delay = min(delay * 2, 0.2)

    def close(self, keep=False):
        for s in self.shells:
            s.stop()
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in self.procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)
