// The database schema: eight tables, created when a window first opens the repository.
// Only `kv` holds data; the other seven exist and are emptied by `clear`.
export const SCHEMA = `
CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS conversations (id TEXT PRIMARY KEY, title TEXT, created_at INTEGER, updated_at INTEGER, archived INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, conversation_id TEXT, role TEXT, content TEXT, task_type TEXT, created_at INTEGER);
CREATE TABLE IF NOT EXISTS events (id TEXT PRIMARY KEY, title TEXT, start_at INTEGER, end_at INTEGER, location TEXT, note TEXT, rrule TEXT, remind_before_min INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER);
CREATE TABLE IF NOT EXISTS todos (id TEXT PRIMARY KEY, title TEXT, due_at INTEGER, priority TEXT, status TEXT, note TEXT, created_at INTEGER, completed_at INTEGER, deleted_at INTEGER);
CREATE TABLE IF NOT EXISTS reminders (id TEXT PRIMARY KEY, kind TEXT, ref_id TEXT, rrule TEXT, next_fire_at INTEGER, state TEXT, snooze_until INTEGER, created_at INTEGER);
CREATE TABLE IF NOT EXISTS memory_facts (id TEXT PRIMARY KEY, category TEXT, content TEXT, source_msg_id TEXT, confidence REAL, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);
`;

/** The schema's statements, in order. */
export const SCHEMA_STATEMENTS: string[] = SCHEMA.split(";")
  .map((s) => s.trim())
  .filter((s) => s.length > 0);

/** The eight table names in schema order, read from the schema text itself. */
export const TABLES: string[] = SCHEMA_STATEMENTS.map((s) => /CREATE TABLE IF NOT EXISTS (\w+)/.exec(s)![1]);
