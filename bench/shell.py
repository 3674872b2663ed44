"""The shell against a bare WebKitGTK program (bench/bare.c) in the same run: start-up to the main
page's first paint (the rail its stylesheet draws before the scripts run) and to the frame after its
first render, steady memory (PSS of the process tree), the command round trip, and the size of the
built front end; and the mini bar's page against the main window's: the time from each page's
navigation start to its root's first commit. Prints each figure with its ratio to the baseline.

The shell's measured starts are a returning user's: a start before them marks the first-use dialog done
(a user sees it once)."""
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
import harness  # noqa: E402

BUILD = harness.BUILD
RUNS = int(os.environ.get("NYSK_BENCH_RUNS", "5"))
ROUNDTRIPS = 500
MARK_JS = ("const e = performance.getEntriesByName(%r)[0]; return e ? performance.timeOrigin + e.startTime : null")
FCP_JS = MARK_JS % "nysk:first-frame"
STORES_JS = MARK_JS % "nysk:stores-loaded"
# The frame after the application's first render (the first frame is the rail of its stylesheet).
RENDER_JS = MARK_JS % "nysk:first-render"
# Since the page's own navigation start: its root's first commit (hidden pages draw no frames).
MOUNTED_JS = "return performance.getEntriesByName('nysk:mounted')[0]?.startTime ?? null"
MINI_READY_JS = "return document.activeElement?.classList.contains('mini-input') ?? false"


def tree_pss_kb(pid):
    """PSS of a process and all its descendants, in kB."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        todo.extend(children.get(p, []))
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def run_bare(session, extra_env=None):
    env = dict(session.env, **(extra_env or {}))
    t0 = time.time() * 1000
    p = subprocess.Popen([os.path.join(BUILD, "bench_bare")], env=env, stdout=subprocess.PIPE, text=True,
                         start_new_session=True)
    out = {}
    while "fcp_epoch_ms" not in out or ("BARE_ROUNDTRIPS" in env and "roundtrip_us" not in out):
        line = p.stdout.readline()
        if not line:
            raise RuntimeError("baseline exited")
        k, v = line.strip().split("=")
        out[k] = float(v)
    time.sleep(3)  # let the page settle before reading memory
    out["startup_ms"] = out["fcp_epoch_ms"] - t0
    out["pss_kb"] = tree_pss_kb(p.pid)
    # Stopped as the harness stops the shell, so that both leave the session alike for the next start.
    os.killpg(p.pid, signal.SIGTERM)
    p.wait()
    return out


def mini_press_ms(session, app):
    """Alt+Space until the mini window has the keyboard and its line the focus; the bar is hidden again
    afterwards. Polled at a short fixed interval: the harness's growing waits would round the figure up."""
    t0 = time.monotonic()
    session.run(["xdotool", "key", "alt+space"])
    while True:
        mini = app.windows()["mini"]
        if mini["mapped"] and mini["focused"] and app.eval("mini", MINI_READY_JS):
            break
        if time.monotonic() - t0 > harness.HANG_GUARD_S:
            raise harness.Failure("condition not met: the mini bar takes input")
        time.sleep(0.002)
    ms = (time.monotonic() - t0) * 1000
    session.run(["xdotool", "key", "alt+space"])
    session.wait_for(lambda: not app.windows()["mini"]["mapped"], "the mini bar hides")
    return ms


def finish_first_use(session):
    """Starts the shell once, unmeasured, and marks its first-use dialog done for the starts after it."""
    app = session.start()
    session.wait_for(lambda: app.eval("main", STORES_JS), "the main page's stores have loaded")
    app.eval("main", harness.ENTRY + "m.useApp.getState().setPrefs({ftuDone: true}); return 1")
    session.wait_for(lambda: harness.stored_kv(session, "prefs", {}).get("ftuDone") is True,
                     "the first-use dialog is stored as done")
    app.stop()
    session.shells.remove(app)


def run_shell(session, extra_env=None):
    t0 = time.time() * 1000
    app = session.start(extra_env=extra_env)
    fcp = session.wait_for(lambda: app.eval("main", FCP_JS), "the main page has painted")
    stores = session.wait_for(lambda: app.eval("main", STORES_JS), "the main page's stores have loaded") \
        if STORES_MARKED else None
    time.sleep(max(0.0, 2.0 - (time.time() * 1000 - t0) / 1000))  # the first press, two seconds after start
    first_press = mini_press_ms(session, app)
    time.sleep(3)
    out = {"startup_ms": fcp - t0, "pss_kb": tree_pss_kb(app.proc.pid), "first_press_ms": first_press,
           "later_press_ms": mini_press_ms(session, app)}
    for label in ("main", "mini"):
        mounted = app.eval(label, MOUNTED_JS)
        if mounted is not None:
            out[label + "_mounted_ms"] = mounted
    if stores:
        out["stores_ms"] = stores - t0
    out["render_ms"] = session.wait_for(lambda: app.eval("main", RENDER_JS),
                                        "the main page's first render has drawn") - t0
    out["roundtrip_us"] = app.eval("main", """
        await window.__NYSK__.invoke('get_active_hotkey');
        const t0 = performance.now();
        for (let i = 0; i < %d; i++) await window.__NYSK__.invoke('get_active_hotkey');
        return (performance.now() - t0) * 1000 / %d;""" % (ROUNDTRIPS, ROUNDTRIPS))
    app.stop()
    session.shells.remove(app)
    # single instance: wait until the lock is free before the next start
    return out


# Builds whose main page marks "nysk:stores-loaded"; older ones are measured without that figure.
STORES_MARKED = os.environ.get("NYSK_BENCH_NO_STORES_MARK") is None


def median(rows, key):
    return statistics.median(r[key] for r in rows)



def front_end_sizes():
    dist = os.path.join(HERE, "..", "dist")
    raw = {"js": 0, "css": 0}
    packed = {"js": 0, "css": 0}
    for root, _, files in os.walk(dist):
        for name in files:
            kind = "js" if name.endswith(".js") else "css" if name.endswith(".css") else None
            if not kind:
                continue
            path = os.path.join(root, name)
            raw[kind] += os.path.getsize(path)
            packed[kind] += len(subprocess.run(["gzip", "-9c", path], capture_output=True).stdout)
    return raw, packed


def main():
    session = harness.Session()
    try:
        finish_first_use(session)
        for policy in ("off", "on"):
            env = {"NYSK_GPU": policy}
            # Interleaved, so that a busy moment of the machine falls on both sides alike.
            bare, shell = [], []
            for _ in range(RUNS):
                bare.append(run_bare(session, dict(env, BARE_ROUNDTRIPS=str(ROUNDTRIPS))))
                shell.append(run_shell(session, env))
            rt_bare = median(bare, "roundtrip_us")
            print("hardware acceleration %s (%d runs each, medians):" % (policy, RUNS))
            for key, unit, aim in (("startup_ms", "ms", 1.15), ("pss_kb", "kB", 1.3)):
                b, s = median(bare, key), median(shell, key)
                print("  %-22s shell %9.1f %s  bare %9.1f %s  ratio %.2f (aim <= %.2f)" % (key, s, unit, b, unit, s / b, aim))
            b, s = median(bare, "startup_ms"), median(shell, "render_ms")
            print("  %-22s shell %9.1f ms  bare first frame %9.1f ms  ratio %.2f (no aim)" % ("first render", s, b, s / b))
            if all("stores_ms" in r for r in shell):
                b, s = median(bare, "startup_ms"), median(shell, "stores_ms")
                print("  %-22s shell %9.1f ms  bare first frame %9.1f ms  ratio %.2f (aim <= 1.30)" % (
                    "stores loaded", s, b, s / b))
            later, first = median(shell, "later_press_ms"), median(shell, "first_press_ms")
            print("  %-22s 2 s after start %7.1f ms  later press %7.1f ms  ratio %.2f (aim <= 1.20)" % (
                "mini bar takes input", first, later, first / later))
            if all("mini_mounted_ms" in r and "main_mounted_ms" in r for r in shell):
                mini, main_ = median(shell, "mini_mounted_ms"), median(shell, "main_mounted_ms")
                print("  %-22s mini %7.1f ms  main %7.1f ms  ratio %.2f (aim <= 0.60)" % (
                    "page mounted", mini, main_, mini / main_))
            rt_shell = median(shell, "roundtrip_us")
            print("  %-22s shell %9.1f us  bare %9.1f us  ratio %.2f (aim <= 1.10)" % ("command round trip", rt_shell, rt_bare,
                                                                                      rt_shell / rt_bare))
        raw, packed = front_end_sizes()
        bare_page = 700
        print("front end: js %d B (gzip %d B), css %d B (gzip %d B); vs the bare page of ~%d B: ratio %.0f" % (
            raw["js"], packed["js"], raw["css"], packed["css"], bare_page, (raw["js"] + raw["css"]) / bare_page))
    finally:
        session.close()


if __name__ == "__main__":
    main()
