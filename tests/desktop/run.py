"""Runs every desktop test (tests/desktop/test_*.py), each in its own session, a few at a time."""
import concurrent.futures
import importlib.util
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


def load_tests(only):
    here = os.path.dirname(__file__)
    for name in sorted(os.listdir(here)):
        if name.startswith("test_") and name.endswith(".py"):
            spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(here, name))
            spec.loader.exec_module(importlib.util.module_from_spec(spec))
    return [t for t in harness.TESTS if not only or any(o in t.__name__ or o in t.__module__ for o in only)]


def run_one(test):
    session = None
    try:
        session = harness.Session(notifications=test.notifications)
        test(session)
        return test.__name__, None
    except Exception:
        logs = ""
        if session:
            for s in session.shells:
                logs += "\n--- shell output ---\n" + s.output()[-4000:]
        return test.__name__, traceback.format_exc() + logs
    finally:
        if session:
            session.close()


def main():
    only = sys.argv[1:]
    tests = load_tests(only)
    passed = failed = 0
    workers = int(os.environ.get("NYSK_DESKTOP_JOBS", "4"))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for name, error in pool.map(run_one, tests):
            if error:
                failed += 1
                print("FAIL %s\n%s" % (name, error), flush=True)
            else:
                passed += 1
                print("ok   %s" % name, flush=True)
    print("desktop: %d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
