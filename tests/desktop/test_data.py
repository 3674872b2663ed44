"""The data layer in the real shell: nysk.db, preferences across restarts, and no lost or torn
documents when the process is killed while writing."""
import os
import random

from harness import BUILD, ENTRY, check, db_rows, desktop_test, stored_kv

TABLES = ["kv", "conversations", "messages", "events", "todos", "reminders", "memory_facts", "settings"]



def hydrated(app, window="main"):
    return app.eval(window, ENTRY + "return m.useApp.getState().prefsHydrated")


def stored_prefs(s):
    return stored_kv(s, "prefs")


@desktop_test
def test_prefs_are_in_nysk_db_and_survive_a_restart(s):
    app = s.start()
    s.wait_for(lambda: hydrated(app), "preferences are read in the main window")
    s.wait_for(lambda: hydrated(app, "mini"), "preferences are read in the mini bar")
    tables = [r[0] for r in db_rows(s, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")]
    check(tables == TABLES, "the eight tables exist in schema order: %s" % tables)
    check(db_rows(s, "PRAGMA journal_mode")[0][0] == "wal", "the database is in write-ahead-log mode")

    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({nickname: '小禾', weekStart: 0, replyLang: 'en'}); return true")
    doc = s.wait_for(lambda: (lambda d: d if d and d.get("nickname") == "小禾" else None)(stored_prefs(s)),
                     "the prefs document is in nysk.db")
    check(list(doc)[:4] == ["listTags", "nickname", "ftuDone", "appearance"], "fields in order: %s" % list(doc))
    check(doc["weekStart"] == 0 and doc["replyLang"] == "en" and doc["autostart"] is True, "the document: %s" % doc)

    app.stop()
    app = s.start()
    s.wait_for(lambda: hydrated(app), "preferences are read after the restart")
    got = app.eval("main", ENTRY + "const a = m.useApp.getState(); return [a.nickname, a.weekStart, a.replyLang]")
    check(got == ["小禾", 0, "en"], "the preferences read back after a restart: %s" % got)
    tables_after = db_rows(s, "SELECT count(*) FROM sqlite_master WHERE type = 'table'")[0][0]
    check(tables_after == 8, "a second opening creates nothing new")


@desktop_test
def test_sql_service_refuses_other_files_and_attach(s):
    app = s.start()
    other = app.invoke("main", "plugin:sql|load", {"db": "sqlite:../elsewhere.db"})
    check("error" in other and "只能打开 sqlite:nysk.db" in other["error"], "another file is refused: %s" % other)
    check(not os.path.exists(os.path.join(os.path.dirname(s.data_dir), "elsewhere.db")), "no file was made")
    check(app.invoke("main", "plugin:sql|load", {"db": "sqlite:nysk.db"}) == {"ok": "sqlite:nysk.db"}, "nysk.db loads")
    target = os.path.join(s.root, "stolen.db")
    attach = app.invoke("main", "plugin:sql|execute",
                        {"db": "sqlite:nysk.db", "query": "ATTACH DATABASE $1 AS x", "values": [target]})
    check("error" in attach and not os.path.exists(target), "ATTACH is refused: %s" % attach)
    rows = app.invoke("main", "plugin:sql|select", {"db": "sqlite:nysk.db", "query": "SELECT $1 AS a, $2 AS b",
                                                    "values": ["x'); DROP TABLE kv; --", 2]})
    check(rows == {"ok": [{"a": "x'); DROP TABLE kv; --", "b": 2}]}, "values are bound, rows are objects: %s" % rows)


# Page side of the burst: documents of varied size, each group of four keys written in one
# multi-key write, each carrying a checksum of its body. `acked` counts groups reported written.
BURST = ENTRY + r"""
const run = %d;
const repo = await m.getRepo();
const q = m.writeQueue((entries) => repo.setMany(entries), "burst");
const sum = (t) => { let h = 2166136261; for (let i = 0; i < t.length; i++) h = Math.imul(h ^ t.charCodeAt(i), 16777619); return h >>> 0; };
window.__burst = { acked: 0, error: null };
(async () => {
  for (let i = 0; ; i++) {
    const size = [1000, 20000, 120000][i %% 3];
    const entries = ["a", "b", "c", "d"].map((part) => {
      const body = (run + ":" + i + ":" + part + ":").padEnd(size, String.fromCharCode(97 + (i %% 26)));
      return ["burst:" + run + ":" + i + ":" + part, { run, i, part, body, sum: sum(body) }];
    });
    try { await q.run(entries); } catch (e) { window.__burst.error = String(e); return; }
    window.__burst.acked = i + 1;
  }
})();
return true
"""

CHECK = ENTRY + r"""
const repo = await m.getRepo();
const sum = (t) => { let h = 2166136261; for (let i = 0; i < t.length; i++) h = Math.imul(h ^ t.charCodeAt(i), 16777619); return h >>> 0; };
const out = { torn: [], groups: {} };
for (const key of await repo.keys()) {
  if (!key.startsWith("burst:")) continue;
  const [, run, i, part] = key.split(":");
  let doc = null;
  try { doc = await repo.get(key); } catch (e) { out.torn.push(key + " " + e); continue; }
  if (!doc || doc.sum !== sum(doc.body) || doc.part !== part || String(doc.i) !== i) { out.torn.push(key); continue; }
  (out.groups[run + ":" + i] ??= []).push(part);
}
return out
"""


@desktop_test
def test_killed_while_writing_loses_nothing_reported(s):
    runs = int(os.environ.get("NYSK_KILL_RUNS", "15"))
    rng = random.Random(os.environ.get("NYSK_KILL_SEED"))
    acked = {}  # run -> groups reported written before the kill
    kills = losses = torn = partial = 0
    app = s.start()
    for run in range(runs + 1):
        s.wait_for(lambda: app.eval("main", ENTRY + "return !!(await m.getRepo())"), "the repository opens")
        found = app.eval("main", CHECK)
        torn += len(found["torn"])
        for key, parts in found["groups"].items():
            if sorted(parts) != ["a", "b", "c", "d"]:
                partial += 1
        for r, n in acked.items():
            for i in range(n):
                if sorted(found["groups"].get("%d:%d" % (r, i), [])) != ["a", "b", "c", "d"]:
                    losses += 1
        if run == runs:
            break
        app.eval("main", BURST % run)
        target = rng.randint(1, 40)
        last = s.wait_for(lambda: (lambda b: b if b["error"] or b["acked"] >= target else None)(
            app.eval("main", "return window.__burst")), "the burst has written %d groups" % target)
        check(not last["error"], "writes succeed: %s" % last["error"])
        acked[run] = last["acked"]
        app.kill()
        kills += 1
        app = s.start()
    print("[reliability] runs=%d kills=%d groups reported=%d lost=%d torn=%d partial=%d"
          % (runs, kills, sum(acked.values()), losses, torn, partial), flush=True)
    check(losses == 0 and torn == 0 and partial == 0,
          "no reported document lost (%d), none torn (%d), no group half written (%d)" % (losses, torn, partial))
    check(db_rows(s, "PRAGMA integrity_check")[0][0] == "ok", "the database file is sound")


@desktop_test
def test_quit_request_is_answered_after_the_stores_flush(s):
    app = s.start()
    s.wait_for(lambda: hydrated(app), "preferences are read")
    app.eval("main", ENTRY + """
        window.__quitReady = false;
        window.__NYSK__.listen('nysk://quit-ready', () => { window.__quitReady = true; });
        m.useApp.getState().setPrefs({nickname: 'before quit'});
        return true""")
    app.emit("nysk://quit-requested", None)
    s.wait_for(lambda: app.eval("main", "return window.__quitReady"), "the main window answers the quit request")
    doc = stored_prefs(s)
    check(doc and doc["nickname"] == "before quit", "the change is on disk by the time of the answer: %s" % doc)


@desktop_test
def test_autostart_entry_follows_the_preference(s):
    entry = os.path.join(s.env["XDG_CONFIG_HOME"], "autostart", "nysk.desktop")
    app = s.start()
    s.wait_for(lambda: os.path.exists(entry), "the first run creates the autostart entry")
    with open(entry, encoding="utf-8") as f:
        lines = f.read().splitlines()
    exe = os.path.realpath(os.path.join(BUILD, "nysk"))
    check("Exec=" + exe in lines, "the entry starts this program without arguments: %s" % lines)
    check(app.invoke("main", "plugin:autostart|is_enabled") == {"ok": True}, "is_enabled answers true")
    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({autostart: false}); return true")
    s.wait_for(lambda: not os.path.exists(entry), "switching autostart off removes the entry")
    s.wait_for(lambda: (stored_prefs(s) or {}).get("autostart") is False, "the preference is stored")
    check(app.invoke("main", "plugin:autostart|is_enabled") == {"ok": False}, "is_enabled answers false")
