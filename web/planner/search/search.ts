// Global search: an in-memory index of the plan, the chats, goals, habits and memory facts,
// ranked by a fixed scoring, with snippets and highlights as plain text parts.
import { normalizeTags } from "../dates";
import type { Goal, Habit } from "../goals";
import type { ScheduleEvent, Todo } from "../records";

export type SearchScope = "all" | "todo" | "event" | "note" | "chat" | "goal" | "habit" | "memory";
export type SearchKind = "todo" | "event" | "chat" | "goal" | "habit" | "memory";

export const SEARCH_SCOPES: readonly { key: SearchScope; label: string }[] = [
  { key: "all", label: "全部" },
  { key: "todo", label: "待办" },
  { key: "event", label: "日程" },
  { key: "note", label: "备注" },
  { key: "chat", label: "对话" },
  { key: "goal", label: "目标" },
  { key: "habit", label: "习惯" },
  { key: "memory", label: "记忆" },
];

export const SEARCH_PAGE = 40;
export const SEARCH_SNIPPET_LEAD = 12;
export const SEARCH_SNIPPET_MIN = 100;
const NOTE_LABEL = "备注";

export function kindLabel(kind: SearchKind): string {
  return SEARCH_SCOPES.find((s) => s.key === kind)!.label;
}

export interface SearchTarget {
  kind: SearchKind;
  id: string;
  day?: string;
  messageId?: string;
}

export interface SearchField {
  label: string;
  text: string;
  folded: string;
}

export interface SearchEntry {
  target: SearchTarget;
  title: string;
  titleKey: string;
  detail: string;
  fields: SearchField[];
}

export interface SearchHit {
  entry: SearchEntry;
  snippet: string;
  field: string;
  score: number;
}

/** The sources of the index; a store that is not built into the page yet gives an empty list. */
export interface SearchSources {
  todos: readonly Todo[];
  events: readonly ScheduleEvent[];
  sessions: readonly SearchSession[];
  goals: readonly Goal[];
  habits: readonly Habit[];
  facts: readonly SearchFact[];
  attachments: readonly SearchAttachment[];
}

/** What search reads of a chat session and its messages. */
export interface SearchSession {
  id: string;
  title: string;
  archived?: boolean;
  deletedAt?: string;
  messages: readonly { id: string; role: "user" | "assistant"; text: string; absorbed?: boolean; queued?: boolean; tool?: unknown }[];
}

/** A memory fact and whether it has faded at a moment. */
export interface SearchFact {
  id: string;
  text: string;
  faded?: (now: number) => boolean;
}

export interface SearchAttachment {
  owner: { kind: string; id: string };
  name: string;
}

// Plain text of the common scripts that NFKC leaves alone and with single blanks only.
const PLAIN = /^[\u0021-\u007e\u4e00-\u9fff\u3001\u3002]+(?: [\u0021-\u007e\u4e00-\u9fff\u3001\u3002]+)*$/;

export function normalizeSearchText(text: string): string {
  if (PLAIN.test(text)) return text;
  return text.normalize("NFKC").replace(/\s+/gu, " ").trim();
}

export function foldSearchText(text: string): string {
  return normalizeSearchText(text).toLowerCase();
}

/** The distinct words of a query, folded, in order of first appearance. */
export function searchTerms(query: string): string[] {
  const out: string[] = [];
  for (const w of foldSearchText(query).split(" ")) if (w && !out.includes(w)) out.push(w);
  return out;
}

export function workspaceHitId(kind: string, id: string): string {
  return "workspace-hit-" + kind + "-" + id;
}

function field(label: string, value: unknown): SearchField | null {
  if (typeof value !== "string") return null;
  const text = normalizeSearchText(value);
  return text ? { label, text, folded: text.toLowerCase() } : null;
}

function fieldsOf(list: (SearchField | null)[]): SearchField[] {
  return list.filter((f): f is SearchField => f !== null);
}

function entry(target: SearchTarget, title: unknown, detail: string, fields: SearchField[], untitled?: string): SearchEntry {
  const trimmed = typeof title === "string" ? title.trim() : "";
  const shown = trimmed || untitled || "未命名" + kindLabel(target.kind);
  return { target, title: shown, titleKey: foldSearchText(shown), detail, fields };
}

const pad = (n: number) => (n < 10 ? "0" : "") + n;

/** The local day key of a stored time, "" when there is none. */
function dayOf(t: string | undefined): string {
  if (!t) return "";
  const d = new Date(/^\d{4}-\d{2}-\d{2}$/.test(t) ? t + "T00:00" : t);
  return Number.isFinite(d.getTime()) ? d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) : "";
}
const joinDetail = (...parts: string[]) => parts.filter(Boolean).join(" · ");

export function buildSearchIndex(src: SearchSources, now: number = Date.now()): SearchEntry[] {
  const files = new Map<string, string[]>();
  for (const a of src.attachments) {
    const key = a.owner.kind + ":" + a.owner.id;
    const list = files.get(key) ?? [];
    list.push(a.name);
    files.set(key, list);
  }
  const itemFields = (kind: string, item: Todo | ScheduleEvent): (SearchField | null)[] => [
    field(NOTE_LABEL, item.note),
    ...normalizeTags(item.tags).map((t) => field("标签", t)),
    ...(Array.isArray(item.subtasks) ? item.subtasks : []).map((s) => field("子任务", s?.title)),
    ...(files.get(kind + ":" + item.id) ?? []).map((n) => field("附件", n)),
  ];
  const out: SearchEntry[] = [];
  for (const td of src.todos) {
    if (td.deletedAt) continue;
    const day = dayOf(td.dueAt);
    out.push(entry({ kind: "todo", id: td.id }, td.title, joinDetail(td.done ? "已完成" : "", day), fieldsOf([...itemFields("todo", td), field("日期", day)])));
  }
  for (const ev of src.events) {
    const day = dayOf(ev.startAt);
    const target: SearchTarget = { kind: "event", id: ev.id, day };
    out.push(entry(target, ev.title, joinDetail(day, ev.location ?? ""), fieldsOf([...itemFields("event", ev), field("地点", ev.location), field("日期", day)])));
  }
  for (const s of src.sessions) {
    if (s.deletedAt) continue;
    const detail = s.archived ? "已归档" : "会话";
    out.push(entry({ kind: "chat", id: s.id }, s.title, detail, [], "未命名对话"));
    for (const m of s.messages) {
      if (m.absorbed || m.queued || m.tool || typeof m.text !== "string" || !m.text.trim()) continue;
      const f = field(m.role === "user" ? "我" : "助手", m.text);
      out.push(entry({ kind: "chat", id: s.id, messageId: m.id }, s.title, detail, fieldsOf([f]), "未命名对话"));
    }
  }
  for (const g of src.goals) {
    if (g.deletedAt || g.archivedAt) continue;
    out.push(entry({ kind: "goal", id: g.id }, g.title, dayOf(g.targetAt), fieldsOf([field(NOTE_LABEL, g.note), field("达成条件", g.targetNote)])));
  }
  for (const h of src.habits) {
    if (h.deletedAt || h.archivedAt) continue;
    out.push(entry({ kind: "habit", id: h.id }, h.title, "", fieldsOf([field(NOTE_LABEL, h.note)])));
  }
  for (const f of src.facts) {
    if (f.faded?.(now)) continue;
    out.push(entry({ kind: "memory", id: f.id }, f.text, "长期记忆", []));
  }
  return out;
}

function snippetOf(best: SearchField, found: string[]): string {
  let term = found[0];
  let pos = best.folded.indexOf(term);
  for (const t of found.slice(1)) {
    const p = best.folded.indexOf(t);
    if (p < pos || (p === pos && t.length > term.length)) {
      term = t;
      pos = p;
    }
  }
  const start = Math.max(0, pos - SEARCH_SNIPPET_LEAD);
  const end = Math.min(best.text.length, Math.max(start + SEARCH_SNIPPET_MIN, pos + term.length));
  return (start > 0 ? "…" : "") + best.text.slice(start, end) + (end < best.text.length ? "…" : "");
}

export function rankSearch(entries: readonly SearchEntry[], terms: readonly string[], scope: SearchScope): SearchHit[] {
  if (!terms.length) return [];
  const phrase = terms.join(" ");
  const hits: SearchHit[] = [];
  for (const e of entries) {
    if (scope !== "all" && scope !== "note" && e.target.kind !== scope) continue;
    const titleTerms = terms.filter((t) => e.titleKey.includes(t));
    const covered = new Set(titleTerms);
    let best: SearchField | null = null;
    let bestFound: string[] = [];
    for (const f of e.fields) {
      if (scope === "note" && f.label !== NOTE_LABEL) continue;
      const found = terms.filter((t) => f.folded.includes(t));
      for (const t of found) covered.add(t);
      if (found.length > bestFound.length) {
        best = f;
        bestFound = found;
      }
    }
    if (covered.size < terms.length) continue;
    const message = e.target.messageId !== undefined;
    if ((message || scope === "note") && !best) continue;
    const titleScore = e.titleKey === phrase ? 100 : e.titleKey.startsWith(phrase) ? 70 : 18 * titleTerms.length;
    hits.push({
      entry: e,
      snippet: best ? snippetOf(best, bestFound) : e.detail,
      field: best?.label ?? "",
      score: titleScore + 4 * bestFound.length - (message ? 1 : 0),
    });
  }
  // Array sort is stable: equal scores keep index order.
  return hits.sort((a, b) => b.score - a.score);
}

export interface TextPart {
  text: string;
  mark: boolean;
}

/** The text cut into plain and marked parts at every occurrence of a term (case-insensitive). */
export function highlightParts(text: string, terms: readonly string[]): TextPart[] {
  const lower = text.toLowerCase();
  const parts: TextPart[] = [];
  let from = 0;
  const usable = terms.filter(Boolean);
  for (;;) {
    let at = -1;
    let len = 0;
    for (const t of usable) {
      const p = lower.indexOf(t, from);
      if (p < 0) continue;
      if (at < 0 || p < at || (p === at && t.length > len)) {
        at = p;
        len = t.length;
      }
    }
    if (at < 0) break;
    if (at > from) parts.push({ text: text.slice(from, at), mark: false });
    parts.push({ text: text.slice(at, at + len), mark: true });
    from = at + len;
  }
  if (from < text.length || !parts.length) parts.push({ text: text.slice(from), mark: false });
  return parts;
}

/** The hits shown for a page size, and whether there are more. */
export function searchPage(hits: readonly SearchHit[], size: number): { shown: SearchHit[]; more: boolean } {
  return { shown: hits.slice(0, size), more: hits.length > size };
}

/** The status line under the input. */
export function searchStatus(terms: readonly string[], hits: number): string {
  if (!terms.length) return "输入关键词搜索，可用空格组合多个词。";
  return hits ? hits + " 个结果" : "没有找到相关内容，试试其他关键词。";
}

/** One page more whenever the active hit moves past the shown page. */
export function pageFor(active: number, page: number): number {
  let p = page;
  while (active >= p) p += SEARCH_PAGE;
  return p;
}
