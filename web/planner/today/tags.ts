// List tags: the one place that changes tags on items and in the saved tag list.
import { flushApp, useApp } from "../../data/prefs";
import { mergeTagLists, normalizeTags } from "../dates";
import { flushSchedule, useSchedule } from "../scheduleStore";

export const TAGS_LOADING = "标签还在加载，请稍后再试。";
export const TAG_EMPTY = "标签名不能为空。";
export const TAG_CHANGED = "这个标签已被修改，请重新选择。";
export const TAG_TAKEN = "已有同名标签，请换一个名称。";
export const TAG_MISSING = "没有这个标签。";
export const ITEM_MISSING = "这条内容已不存在。";

export type TagItemKind = "todo" | "event";
export interface TagItem {
  kind: TagItemKind;
  id: string;
}
export type TagListener = (oldName: string, newName: string | null) => void;

const listeners = new Set<TagListener>();

export function onTagsChanged(listener: TagListener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export function tagsReady(): boolean {
  return useApp.getState().prefsHydrated && useSchedule.getState().hydrated;
}

function needReady(): void {
  if (!tagsReady()) throw new Error(TAGS_LOADING);
}

function tagName(name: string): string {
  const t = String(name ?? "").trim();
  if (!t) throw new Error(TAG_EMPTY);
  return t;
}

/** The saved list followed by every tag on live to-dos, trash entries and events. */
export function allTags(): string[] {
  const s = useSchedule.getState();
  return mergeTagLists(useApp.getState().listTags, [...s.todos, ...s.trash, ...s.events]);
}

function saveListTags(list: string[]): void {
  const next = normalizeTags(list);
  const cur = useApp.getState().listTags;
  if (next.length === cur.length && next.every((t, i) => t === cur[i])) return;
  useApp.getState().setPrefs({ listTags: next });
}

export function addListTag(name: string): string {
  needReady();
  const t = tagName(name);
  saveListTags([...allTags(), t]);
  return t;
}

const tagsValue = (list: string[]) => (list.length ? list : undefined);

function rewrite(oldName: string, newName: string | null): void {
  const swap = (tags: unknown) =>
    normalizeTags(normalizeTags(tags).flatMap((t) => (t === oldName ? (newName === null ? [] : [newName]) : [t])));
  const s = useSchedule.getState();
  for (const t of [...s.todos, ...s.trash])
    if (normalizeTags(t.tags).includes(oldName)) s.updateTodo(t.id, { tags: tagsValue(swap(t.tags)) });
  for (const e of s.events)
    if (normalizeTags(e.tags).includes(oldName)) s.updateEvent(e.id, { tags: tagsValue(swap(e.tags)) });
  saveListTags(swap(allTags()));
  for (const l of [...listeners]) l(oldName, newName);
}

export function renameTag(oldName: string, newName: string): string {
  needReady();
  const from = String(oldName ?? "").trim();
  const to = tagName(newName);
  const all = allTags();
  if (!all.includes(from)) throw new Error(TAG_CHANGED);
  if (from === to) return to;
  if (all.includes(to)) throw new Error(TAG_TAKEN);
  rewrite(from, to);
  return to;
}

export function deleteTag(tag: string): void {
  needReady();
  const t = String(tag ?? "").trim();
  if (!allTags().includes(t)) throw new Error(TAG_MISSING);
  rewrite(t, null);
}

export function itemsWithTag(tag: string): TagItem[] {
  const s = useSchedule.getState();
  const carries = (tags: unknown) => normalizeTags(tags).includes(tag);
  return [
    ...[...s.todos, ...s.trash].filter((t) => carries(t.tags)).map((t) => ({ kind: "todo" as const, id: t.id })),
    ...s.events.filter((e) => carries(e.tags)).map((e) => ({ kind: "event" as const, id: e.id })),
  ];
}

function itemTags(kind: TagItemKind, id: string): string[] {
  const s = useSchedule.getState();
  const item =
    kind === "event"
      ? s.events.find((e) => e.id === id)
      : (s.todos.find((t) => t.id === id) ?? s.trash.find((t) => t.id === id));
  if (!item) throw new Error(ITEM_MISSING);
  return normalizeTags(item.tags);
}

function changeItemTag(kind: TagItemKind, id: string, tag: string, mode: "add" | "remove" | "toggle"): boolean {
  needReady();
  const t = tagName(tag);
  const tags = itemTags(kind, id);
  const has = tags.includes(t);
  saveListTags([...allTags(), t]);
  const remove = mode === "remove" || (mode === "toggle" && has);
  if ((mode === "add" && has) || (mode === "remove" && !has)) return false;
  const next = remove ? tags.filter((x) => x !== t) : [...tags, t];
  const s = useSchedule.getState();
  if (kind === "event") s.updateEvent(id, { tags: tagsValue(next) });
  else s.updateTodo(id, { tags: tagsValue(next) });
  return true;
}

export const addTagToItem = (kind: TagItemKind, id: string, tag: string) => changeItemTag(kind, id, tag, "add");
export const removeTagFromItem = (kind: TagItemKind, id: string, tag: string) => changeItemTag(kind, id, tag, "remove");
export const toggleItemTag = (kind: TagItemKind, id: string, tag: string) => changeItemTag(kind, id, tag, "toggle");

export function tagItems(tag: string, items: readonly TagItem[]): number {
  addListTag(tag);
  let changed = 0;
  for (const item of items) {
    try {
      if (addTagToItem(item.kind, item.id, tag)) changed++;
    } catch {
      /* an item that is gone is skipped */
    }
  }
  return changed;
}

/** Writes the schedule, then the preferences record, at once. */
export async function flushPlanner(): Promise<void> {
  await flushSchedule();
  await flushApp();
}

/** Tag texts sorted by Chinese collation. */
export function sortTags(tags: readonly string[]): string[] {
  const collator = new Intl.Collator("zh-CN");
  return [...tags].sort((a, b) => collator.compare(a, b));
}

/** Number of open (not done) to-dos carrying each tag. */
export function openTagCounts(todos: readonly { done: boolean; tags?: unknown }[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const t of todos) {
    if (t.done) continue;
    for (const tag of normalizeTags(t.tags)) out.set(tag, (out.get(tag) ?? 0) + 1);
  }
  return out;
}
