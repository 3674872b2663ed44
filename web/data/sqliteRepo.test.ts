import { describe, expect, it } from "vitest";
import { FakeSqlDatabase } from "./fakeSql";
import { shellSqlService, SqliteRepo, TABLES } from "./sqliteRepo";

describe("SqliteRepo", () => {
  it("reads a missing key and a stored null as null and rejects stored text that is not JSON", async () => {
    const db = new FakeSqlDatabase();
    const repo = await SqliteRepo.attach(db);
    expect(await repo.get("never")).toBeNull();
    await repo.set("n", null);
    expect(db.tables.get("kv")!.get("n")).toBe("null");
    expect(await repo.get("n")).toBeNull();
    await repo.set("u", undefined);
    expect(await repo.get("u")).toBeNull();
    db.tables.get("kv")!.set("bad", "{oops");
    await expect(repo.get("bad")).rejects.toThrow(SyntaxError);
    await repo.set("doc", { a: [1, "二"] });
    expect(await repo.get("doc")).toEqual({ a: [1, "二"] });
    expect(await repo.keys()).toEqual(["bad", "doc", "n", "u"]);
  });

  it("reads several keys in one statement, in the keys' order, with the checks of a single read", async () => {
    const db = new FakeSqlDatabase();
    const repo = await SqliteRepo.attach(db);
    await repo.setMany([["b", { n: 2 }], ["a", [1]], ["nul", null]]);
    db.statements.length = 0;
    expect(await repo.getMany(["a", "missing", "b", "nul"])).toEqual([[1], null, { n: 2 }, null]);
    expect(db.statements).toEqual(["SELECT key, value FROM kv WHERE key IN ($1, $2, $3, $4)"]);
    expect(await repo.getMany([])).toEqual([]);
    expect(db.statements).toHaveLength(1);
    db.tables.get("kv")!.set("bad", "{oops");
    await expect(repo.getMany(["a", "bad"])).rejects.toThrow(SyntaxError);
    db.failOn = /SELECT/;
    await expect(repo.getMany(["a"])).rejects.toThrow("disk I/O error");
  });

  it("writes several keys in one statement, all or nothing", async () => {
    const db = new FakeSqlDatabase();
    const repo = await SqliteRepo.attach(db);
    db.statements.length = 0;
    await repo.setMany([
      ["events", [1]],
      ["todos", [2]],
      ["trash", []],
      ["slots", [3]],
    ]);
    expect(db.statements).toEqual([
      "INSERT INTO kv (key, value) VALUES ($1, $2), ($3, $4), ($5, $6), ($7, $8) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    ]);
    db.failOn = /INSERT/;
    await expect(
      repo.setMany([
        ["events", []],
        ["todos", []],
      ]),
    ).rejects.toThrow("disk I/O error");
    db.failOn = null;
    expect(await repo.get("events")).toEqual([1]);
    expect(await repo.get("todos")).toEqual([2]);
  });

  it("a second opening creates nothing and loses nothing; clear empties all eight tables", async () => {
    const db = new FakeSqlDatabase();
    const first = await SqliteRepo.attach(db);
    await first.set("prefs", { x: 1 });
    const second = await SqliteRepo.attach(db);
    expect(await second.get("prefs")).toEqual({ x: 1 });
    db.tables.get("settings")!.set("k", "v");
    db.statements.length = 0;
    await second.clear();
    expect(db.statements).toEqual(TABLES.map((t) => "DELETE FROM " + t));
    expect([...db.tables.values()].every((t) => t.size === 0)).toBe(true);
    expect(db.tables.size).toBe(8);
  });

  it("talks to the shell's SQL service with the loaded handle and turns its error texts into errors", async () => {
    const calls: [string, unknown][] = [];
    const sql = shellSqlService(
      async <T>(cmd: string, args?: unknown): Promise<T> => {
        calls.push([cmd, args]);
        if (cmd === "plugin:sql|select") throw "数据库出错:no such table: kv";
        return (cmd === "plugin:sql|load" ? "sqlite:nysk.db" : [1, 1]) as T;
      },
    );
    const db = await sql.load("sqlite:nysk.db");
    await db.execute("DELETE FROM kv", []);
    await expect(
      db.select("SELECT key FROM kv ORDER BY key", []),
    ).rejects.toThrow("数据库出错:no such table: kv");
    expect(calls).toEqual([
      ["plugin:sql|load", { db: "sqlite:nysk.db" }],
      [
        "plugin:sql|execute",
        { db: "sqlite:nysk.db", query: "DELETE FROM kv", values: [] },
      ],
      [
        "plugin:sql|select",
        {
          db: "sqlite:nysk.db",
          query: "SELECT key FROM kv ORDER BY key",
          values: [],
        },
      ],
    ]);
  });

  it("sends no schema statements to the shell, whose service runs the schema when it opens the file", async () => {
    const calls: string[] = [];
    const sql = shellSqlService(
      async <T>(cmd: string, args?: unknown): Promise<T> => {
        calls.push(cmd + " " + ((args as { query?: string }).query ?? ""));
        return (
          cmd === "plugin:sql|load"
            ? "sqlite:nysk.db"
            : cmd === "plugin:sql|select"
              ? []
              : [1, 1]
        ) as T;
      },
    );
    const repo = await SqliteRepo.open(sql);
    expect(await repo.get("prefs")).toBeNull();
    expect(calls).toEqual([
      "plugin:sql|load ",
      "plugin:sql|select SELECT value FROM kv WHERE key = $1",
    ]);
  });
});
