"""The update commands inside the real shell."""
import os

from harness import BUILD, check, desktop_test


def build_setting(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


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
