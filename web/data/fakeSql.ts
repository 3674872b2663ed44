// A stand-in for the shell's SQL service that understands the repository's statements.
import type { SqlDatabase } from "./sqliteRepo";

export class FakeSqlDatabase implements SqlDatabase {
  tables = new Map<string, Map<string, string>>();
  statements: string[] = [];
  failOn: RegExp | null = null;

  async execute(query: string, values: unknown[]): Promise<[number, number]> {
    this.statements.push(query);
    if (this.failOn?.test(query)) throw new Error("数据库出错:disk I/O error");
    let m = /^CREATE TABLE IF NOT EXISTS (\w+)/.exec(query);
    if (m) {
      if (!this.tables.has(m[1])) this.tables.set(m[1], new Map());
      return [0, 0];
    }
    m = /^DELETE FROM (\w+)$/.exec(query);
    if (m) {
      const t = this.table(m[1]);
      const n = t.size;
      t.clear();
      return [n, 0];
    }
    if (query.startsWith("INSERT INTO kv (key, value) VALUES ")) {
      const kv = this.table("kv");
      const rows: [string, unknown][] = [];
      for (let i = 0; i < values.length; i += 2) rows.push([String(values[i]), values[i + 1]]);
      if (rows.some(([, v]) => typeof v !== "string"))
        throw new Error("数据库出错:NOT NULL constraint failed: kv.value");
      for (const [k, v] of rows) kv.set(k, v as string);
      return [rows.length, kv.size];
    }
    throw new Error("fake SQL: unexpected statement " + query);
  }

  async select<T>(query: string, values: unknown[]): Promise<T[]> {
    this.statements.push(query);
    if (this.failOn?.test(query)) throw new Error("数据库出错:disk I/O error");
    const kv = this.table("kv");
    if (query === "SELECT value FROM kv WHERE key = $1") {
      const v = kv.get(String(values[0]));
      return (v === undefined ? [] : [{ value: v }]) as T[];
    }
    const many = /^SELECT key, value FROM kv WHERE key IN \((\$\d+(?:, \$\d+)*)\)$/.exec(query);
    if (many) {
      const keys = new Set(values.map(String));
      return [...kv].filter(([k]) => keys.has(k)).map(([key, value]) => ({ key, value })) as T[];
    }
    if (query === "SELECT key FROM kv ORDER BY key") return [...kv.keys()].sort().map((key) => ({ key })) as T[];
    throw new Error("fake SQL: unexpected statement " + query);
  }

  private table(name: string): Map<string, string> {
    const t = this.tables.get(name);
    if (!t) throw new Error("数据库出错:no such table: " + name);
    return t;
  }
}
