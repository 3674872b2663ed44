"""The refresh token's keyring command in the real shell: with a Secret Service on the session bus
(gnome-keyring, unlocked) and without one."""
import subprocess

from harness import check, desktop_test

CMD = "keyring_refresh_token"


def start_keyring(s):
    """gnome-keyring's secret component on the test's session bus, its login keyring unlocked."""
    p = s._spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(b"test-password\n")
    p.stdin.close()
    s.wait_for(lambda: s.bus_has_name("org.freedesktop.secrets"), "the Secret Service runs")


@desktop_test
def test_without_a_keyring_the_command_says_so(s):
    app = s.start()
    for args in ({"op": "get"}, {"op": "set", "value": "rt-1"}, {"op": "delete"}):
        got = app.invoke("main", CMD, args)
        check(got == {"error": "KEYRING_UNAVAILABLE"}, "no Secret Service: %s -> %s" % (args, got))
    got = app.invoke("main", CMD, {"op": "steal"})
    check("error" in got and "op" in got["error"], "an unknown op is refused: %s" % got)


@desktop_test
def test_the_refresh_token_is_kept_in_the_keyring_across_restarts(s):
    start_keyring(s)
    app = s.start()
    check(app.invoke("main", CMD, {"op": "get"}) == {"ok": None}, "nothing stored at first")
    check(app.invoke("main", CMD, {"op": "set", "value": "rt-密钥-1"}) == {"ok": None}, "stored")
    check(app.invoke("main", CMD, {"op": "set", "value": "rt-2"}) == {"ok": None}, "replaced")
    app.stop()
    app = s.start()
    got = app.invoke("main", CMD, {"op": "get"})
    check(got == {"ok": "rt-2"}, "read back after a restart, the newer one: %s" % got)
    check(app.invoke("main", CMD, {"op": "delete"}) == {"ok": None}, "deleted")
    check(app.invoke("main", CMD, {"op": "get"}) == {"ok": None}, "gone after the delete")
