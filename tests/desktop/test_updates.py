"""The update commands, the start-up check and the banner inside the real shell."""
import base64
import errno
import http.server
import json
import os
import shutil
import subprocess
import threading

from harness import BUILD, ENTRY, ROOT, check, desktop_test

# The update endpoint of the update test build: a loopback fake of the update server.
UPDATE_PORT = 18093
ENDPOINT = "http://127.0.0.1:%d/test/latest.json" % UPDATE_PORT
SCREENS = os.path.join(BUILD, "screens")

_build_lock = threading.Lock()
_server_lock = threading.Lock()  # one fake server on the fixed port at a time
_update_build = None


def build_setting(name, build=BUILD):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def current_version():
    with open(os.path.join(ROOT, "package.json"), encoding="utf-8") as f:
        return json.load(f)["version"]


def next_patch(version):
    major, minor, patch = version.split("-")[0].split(".")
    return "%s.%s.%d" % (major, minor, int(patch) + 1)


def update_build():
    """The program built with the loopback endpoint and a test key of our own (made with minisign
    on the first run and kept beside that build, so later runs rebuild nothing). The front end is
    the one the main build has just made."""
    global _update_build
    with _build_lock:
        if _update_build:
            return _update_build
        d = os.path.join(BUILD, "update-test")
        os.makedirs(d, exist_ok=True)
        pub, sec = os.path.join(d, "test-key.pub"), os.path.join(d, "test-key.sec")
        if not (os.path.exists(pub) and os.path.exists(sec)):
            subprocess.run(["minisign", "-G", "-W", "-f", "-p", pub, "-s", sec], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(pub, "rb") as f:
            pubkey = base64.b64encode(f.read()).decode()
        stamp, ours = os.path.join(BUILD, "dist.stamp"), os.path.join(d, "dist.stamp")
        if not os.path.exists(ours) or os.path.getmtime(ours) < os.path.getmtime(stamp):
            shutil.copy2(stamp, ours)
        subprocess.run(["cmake", "-S", ROOT, "-B", d, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DNYSK_UPDATE_ENDPOINT=" + ENDPOINT, "-DNYSK_UPDATER_PUBKEY=" + pubkey],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", d, "--target", "nysk", "-j", str(os.cpu_count() or 4)],
                       check=True, stdout=subprocess.DEVNULL)
        _update_build = (os.path.join(d, "nysk"), sec)
        return _update_build


class UpdateServer:
    """Serves the release manifest and one signed package; records every request."""

    def __init__(self, s, secret_key, version, package, failures=0):
        pkg = os.path.join(s.root, "package")
        with open(pkg, "wb") as f:
            f.write(package)
        subprocess.run(["minisign", "-S", "-s", secret_key, "-m", pkg, "-x", pkg + ".minisig",
                        "-t", "nysk " + version], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(pkg + ".minisig", "rb") as f:
            signature = base64.b64encode(f.read()).decode()
        url = "http://127.0.0.1:%d/pkg" % UPDATE_PORT
        manifest = json.dumps({"version": version, "notes": "",
                               "platforms": {"linux-x86_64": {"url": url, "signature": signature}}}).encode()
        self.requests = []
        self.failures = failures  # the package's first requests answer 500
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = {"/test/latest.json": manifest, "/pkg": package}.get(self.path)
                status = 200 if body is not None else 404
                if self.path == "/pkg" and server.failures > 0:
                    server.failures -= 1
                    status, body = 500, b"busy"
                self.send_response(status)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        def bind():
            try:
                return http.server.ThreadingHTTPServer(("127.0.0.1", UPDATE_PORT), Handler)
            except OSError as e:
                if e.errno != errno.EADDRINUSE:
                    raise
                return None

        # The port is fixed in the update test build: another run of this test may hold it.
        self.httpd = s.wait_for(bind, "the update port %d is free" % UPDATE_PORT)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def count(self, path):
        return self.requests.count(path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_copy(s, program):
    """Runs a copy of the program, since an installed update replaces the running program's file."""
    bin_dir = os.path.join(s.root, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    copy = os.path.join(bin_dir, "nysk")
    shutil.copy2(program, copy)
    return s.start(program=copy), copy


BANNER_TEXT = "return document.querySelector('[data-testid=update-banner]')?.textContent ?? null"
# The banner takes clicks once the shell around it is no longer inert (the entry gate has been decided).
BANNER_LIVE = "const b = document.querySelector('[data-testid=update-banner]'); return !!b && !b.closest('[inert]')"


@desktop_test
def test_update_commands_without_settings(s):
    app = s.start()
    if not build_setting("NYSK_UPDATER_PUBKEY"):
        got = app.invoke("main", "check_native_update")
        check(got == {"error": "未配置更新服务"}, "no updater settings in this build: %s" % got)
    got = app.invoke("main", "install_native_update", {"rid": 7})
    check(got == {"error": "resource id 7 is invalid"}, "an unknown rid: %s" % got)
    got = app.invoke("main", "install_native_update", {})
    check("error" in got and "rid" in got["error"], "rid is required: %s" % got)


@desktop_test
def test_start_up_check_offers_a_newer_version_and_installs_it(s):
    program, secret = update_build()
    version = next_patch(current_version())
    ran = os.path.join(s.root, "new-program-ran")
    package = ("#!/bin/sh\necho \"new program $0\" > '%s'\n" % ran).encode()
    with _server_lock:
        server = UpdateServer(s, secret, version, package, failures=1)
        try:
            app, copy = start_copy(s, program)
            text = s.wait_for(lambda: app.eval("main", BANNER_TEXT), "the update banner shows")
            check(text == version + " 可以更新了下载后重启生效下载并重启装上下次再说", "banner: %r" % text)
            check(server.requests == ["/test/latest.json"], "one check at start: %s" % server.requests)
            check(app.eval("main", "return document.querySelector('[data-testid=update-banner]')"
                                   ".getBoundingClientRect().top") == 0, "the banner sits at the top")

            # A user who has been through the first-use guide: its dialog no longer covers the page.
            s.wait_for(lambda: app.eval("main", ENTRY + "return m.useApp.getState().prefsHydrated"),
                       "preferences are read")
            app.eval("main", ENTRY + "m.useApp.getState().setPrefs({ftuDone: true}); return true")
            s.wait_for(lambda: app.eval("main", "return !document.querySelector('[data-modal]')"),
                       "the first-use guide is closed")
            # Real clicks on the install button: the first download fails on the server.
            s.wait_for(lambda: app.eval("main", BANNER_LIVE), "the banner takes clicks")
            os.makedirs(SCREENS, exist_ok=True)
            xid = str(app.windows()["main"]["xid"])
            r = s.run(["import", "-window", xid, os.path.join(SCREENS, "desktop-update-banner.png")])
            check(r.returncode == 0, "screenshot: %s" % r.stderr)
            x, y = app.eval("main", "const b = [...document.querySelectorAll('[data-testid=update-banner] button')]"
                                    ".find((e) => e.textContent === '下载并重启装上').getBoundingClientRect();"
                                    "return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]")
            click = ["xdotool", "mousemove", "--window", xid, str(x), str(y), "click", "1"]
            s.run(click)
            s.wait_for(lambda: app.eval("main", "return document.querySelector('[data-toaster=\"1\"]')?.textContent"
                                                " ?? ''").find("更新没装上,稍后重试") >= 0,
                       "a failed download says so")
            check(app.eval("main", BANNER_TEXT) == text, "the banner stays for another try")
            with open(copy, "rb") as f:
                check(f.read() != package, "nothing was replaced")
            s.wait_for(lambda: app.eval("main", "return !document.querySelector('[data-testid=update-banner] button')"
                                                ".disabled"), "the install button is ready again")
            s.run(click)
            check(app.wait_exit() == 0, "the new program ran to its end:\n" + app.output())
            with open(ran) as f:
                check(f.read() == "new program %s\n" % copy, "the installed program ran in place of the old one")
            with open(copy, "rb") as f:
                check(f.read() == package, "the program file is the verified package")
            check(server.requests == ["/test/latest.json", "/pkg", "/pkg"], "requests: %s" % server.requests)
        finally:
            server.close()


@desktop_test
def test_start_up_check_of_the_running_version_offers_nothing(s):
    program, secret = update_build()
    with _server_lock:
        server = UpdateServer(s, secret, current_version(), b"#!/bin/sh\n")
        try:
            app, _ = start_copy(s, program)
            s.wait_for(lambda: server.count("/test/latest.json") == 1, "the main window checks at start")
            # A check of our own is answered after the window's: by then its answer has been shown.
            got = app.eval("main", "const r = await window.__NYSK__.invoke('check_native_update');"
                                   "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                                   "return {reply: r, banner: document.querySelector('[data-testid=update-banner]')"
                                   " !== null}")
            check(got == {"reply": None, "banner": False}, "the running version is the latest: %s" % got)
            check(server.requests == ["/test/latest.json"] * 2, "requests: %s" % server.requests)
        finally:
            server.close()
