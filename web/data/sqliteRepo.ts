// The desktop repository: the `kv` table of nysk.db through the shell's SQL service.
import { toJsonText, type KvRepo } from "./kv";
import { SCHEMA_STATEMENTS, TABLES } from "./schema";

export { TABLES };

export const DB_URL = "sqlite:nysk.db";

export interface SqlDatabase {
  /** Answers [rowsAffected, lastInsertId]. */
  execute(query: string, values: unknown[]): Promise<[number, number]>;
  select<T>(query: string, values: unknown[]): Promise<T[]>;
}

export interface SqlService {
  load(url: string): Promise<SqlDatabase>;
  /** The service runs the schema itself whenever it opens the database (the shell's does). */
  schemaAtOpen?: boolean;
}

type Invoke = <T>(cmd: string, args?: unknown) => Promise<T>;

/** The SQL service over the shell's command bridge; its error texts become Error messages. */
export function shellSqlService(invoke: Invoke): SqlService {
  const call = async <T>(cmd: string, args: unknown): Promise<T> => {
    try {
      return await invoke<T>("plugin:sql|" + cmd, args);
    } catch (e) {
      throw e instanceof Error ? e : new Error(String(e));
    }
  };
  return {
    schemaAtOpen: true,
    async load(url) {
      const db = await call<string>("load", { db: url });
      return {
        execute: (query, values) =>
          call<[number, number]>("execute", { db, query, values }),
        select: <T>(query: string, values: unknown[]) =>
          call<T[]>("select", { db, query, values }),
      };
    },
  };
}

const UPSERT_TAIL = " ON CONFLICT(key) DO UPDATE SET value = ";

export class SqliteRepo implements KvRepo {
  private constructor(private readonly db: SqlDatabase) {}

  static async open(sql: SqlService): Promise<SqliteRepo> {
    const db = await sql.load(DB_URL);
    return sql.schemaAtOpen ? new SqliteRepo(db) : SqliteRepo.attach(db);
  }

  /** Runs the schema, one statement after another, and answers the repository. */
  static async attach(db: SqlDatabase): Promise<SqliteRepo> {
    for (const statement of SCHEMA_STATEMENTS) await db.execute(statement, []);
    return new SqliteRepo(db);
  }

  async get(key: string): Promise<unknown> {
    const rows = await this.db.select<{ value: string }>(
      "SELECT value FROM kv WHERE key = $1",
      [key],
    );
    if (rows.length === 0) return null;
    return JSON.parse(rows[0].value);
  }

  /** One statement for all the keys; each value is parsed as `get` parses it. */
  async getMany(keys: readonly string[]): Promise<unknown[]> {
    if (keys.length === 0) return [];
    const rows = await this.db.select<{ key: string; value: string }>(
      "SELECT key, value FROM kv WHERE key IN (" + keys.map((_, i) => "$" + (i + 1)).join(", ") + ")",
      [...keys],
    );
    const found = new Map(rows.map((r) => [r.key, r.value]));
    return keys.map((key) => {
      const text = found.get(key);
      return text === undefined ? null : JSON.parse(text);
    });
  }

  async set(key: string, value: unknown): Promise<void> {
    await this.db.execute(
      "INSERT INTO kv (key, value) VALUES ($1, $2)" + UPSERT_TAIL + "$2",
      [key, toJsonText(value)],
    );
  }

  /** One statement, so SQLite writes all the rows or none. */
  async setMany(
    entries: readonly (readonly [string, unknown])[],
  ): Promise<void> {
    if (entries.length === 0) return;
    const rows = entries.map(
      (_, i) => "($" + (2 * i + 1) + ", $" + (2 * i + 2) + ")",
    );
    const values = entries.flatMap(([k, v]) => [k, toJsonText(v)]);
    await this.db.execute(
      "INSERT INTO kv (key, value) VALUES " +
        rows.join(", ") +
        UPSERT_TAIL +
        "excluded.value",
      values,
    );
  }

  async keys(): Promise<string[]> {
    const rows = await this.db.select<{ key: string }>(
      "SELECT key FROM kv ORDER BY key",
      [],
    );
    return rows.map((r) => r.key);
  }

  async clear(): Promise<void> {
    for (const table of TABLES)
      await this.db.execute("DELETE FROM " + table, []);
  }
}
