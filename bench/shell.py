"""The shell against a bare WebKitGTK program (bench/bare.c) in the same run: start-up to the main
page's first paint, steady memory (PSS of the process tree), the command round trip, and the size of
the built front end. Prints each figure with its ratio to the baseline."""
import os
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
FCP_JS = "const e = performance.getEntriesByName('nysk:first-frame')[0]; return e ? performance.timeOrigin + e.startTime : null"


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
    os.killpg(p.pid, 9)
    p.wait()
    return out


def run_shell(session, extra_env=None):
    t0 = time.time() * 1000
    app = session.start(extra_env=extra_env)
    fcp = session.wait_for(lambda: app.eval("main", FCP_JS), "the main page has painted")
    time.sleep(3)
    out = {"startup_ms": fcp - t0, "pss_kb": tree_pss_kb(app.proc.pid)}
    out["roundtrip_us"] = app.eval("main", """
        await window.__NYSK__.invoke('get_active_hotkey');
        const t0 = performance.now();
        for (let i = 0; i < %d; i++) await window.__NYSK__.invoke('get_active_hotkey');
        return (performance.now() - t0) * 1000 / %d;""" % (ROUNDTRIPS, ROUNDTRIPS))
    app.stop()
    session.shells.remove(app)
    # single instance: wait until the lock is free before the next start
    return out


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
        for policy in ("off", "on"):
            env = {"NYSK_GPU": policy}
            # Interleaved, so that a busy moment of the machine falls on both sides alike.
            bare, shell = [], []
            for _ in range(RUNS):
                bare.append(run_bare(session, dict(env, BARE_ROUNDTRIPS=str(ROUNDTRIPS))))
                shell.append(run_shell(session, env))
            rt_bare = median(bare, "roundtrip_us")
            print("hardware acceleration %s (%d runs each, medians):" % (policy, RUNS))
            for key, unit, aim in (("startup_ms", "ms", 1.3), ("pss_kb", "kB", 1.3)):
                b, s = median(bare, key), median(shell, key)
                print("  %-22s shell %9.1f %s  bare %9.1f %s  ratio %.2f (aim <= %.1f)" % (key, s, unit, b, unit, s / b, aim))
            rt_shell = median(shell, "roundtrip_us")
            print("  %-22s shell %9.1f us  bare %9.1f us  ratio %.2f (aim <= 1.5)" % ("command round trip", rt_shell, rt_bare,
                                                                                      rt_shell / rt_bare))
        raw, packed = front_end_sizes()
        bare_page = 700
        print("front end: js %d B (gzip %d B), css %d B (gzip %d B); vs the bare page of ~%d B: ratio %.0f" % (
            raw["js"], packed["js"], raw["css"], packed["css"], bare_page, (raw["js"] + raw["css"]) / bare_page))
    finally:
        session.close()


if __name__ == "__main__":
    main()
