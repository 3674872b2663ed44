// A row dropped on a tag: the tag goes on, the planner is written at once, and a toast offers undo.
import { ports } from "../../ports";
import { addTagToItem, flushPlanner, removeTagFromItem, type TagItemKind } from "../tags";

export const TAG_UNDO_UNSAVED = "标签撤销未能保存，请重试。";
export const tagSaveFailed = (e: unknown) => "标签未能保存：" + (e instanceof Error ? e.message : String(e));

function fail(e: unknown): void {
  ports().pushToast({ text: tagSaveFailed(e), icon: "bell" });
}

function offerUndo(text: string, kind: TagItemKind, ids: readonly string[], tag: string): void {
  ports().pushToast({
    text,
    icon: "undo",
    actionLabel: "撤销",
    undo: true,
    onAction: async () => {
      let changed = false;
      for (const id of ids) {
        try {
          if (removeTagFromItem(kind, id, tag)) changed = true;
        } catch {
          /* the item is gone */
        }
      }
      try {
        await flushPlanner();
      } catch {
        ports().pushToast({ text: TAG_UNDO_UNSAVED, icon: "bell" });
        return false;
      }
      return changed;
    },
  });
}

export async function addTagByDrop(kind: TagItemKind, id: string, tag: string): Promise<void> {
  try {
    if (!addTagToItem(kind, id, tag)) return;
    await flushPlanner();
  } catch (e) {
    return fail(e);
  }
  offerUndo("已添加标签「" + tag + "」", kind, [id], tag);
}

export async function addTagByDropMany(kind: TagItemKind, ids: readonly string[], tag: string): Promise<void> {
  const changed: string[] = [];
  let first: unknown = null;
  for (const id of ids) {
    try {
      if (addTagToItem(kind, id, tag)) changed.push(id);
    } catch (e) {
      first ??= e;
    }
  }
  if (changed.length === 0) {
    if (first) fail(first);
    return;
  }
  try {
    await flushPlanner();
  } catch (e) {
    return fail(e);
  }
  offerUndo(changed.length + " 条已添加标签「" + tag + "」", kind, changed, tag);
}
