// The tag list of the to-do list's filter panel: select, create, rename, delete with undo.
import { Tag, Pencil, Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { ports } from "../../ports";
import { useTodoDrag } from "../drag/dragState";
import { deleteTag, flushPlanner, itemsWithTag, sortTags, tagItems, tagsReady } from "../tags";
import { tagColorClass } from "../viewLabels";
import { ErrorLine } from "./ErrorLine";
import { TagNameEditor } from "./TagNameEditor";
import { useScheduleReady } from "./ready";

export const DELETE_UNSAVED = "删除已显示，但还没保存成功。重启前请再试一次。";
export const UNDO_UNSAVED = "撤销已显示，但还没保存成功。";

interface Menu {
  tag: string;
  x: number;
  y: number;
}

export function TagManager({
  tags,
  selected,
  counts,
  onSelect,
}: {
  tags: readonly string[];
  selected: string | null;
  counts: ReadonlyMap<string, number>;
  onSelect(tag: string): void;
}) {
  const ready = useScheduleReady();
  const [editing, setEditing] = useState<{ name?: string } | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [error, setError] = useState("");
  const zone = useTodoDrag((s) => s.zone);
  const sorted = sortTags(tags);

  useEffect(() => {
    if (!menu) return;
    const close = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== "Escape") return;
      if (e.target instanceof Element && e.target.closest(".tag-menu")) return;
      setMenu(null);
    };
    window.addEventListener("pointerdown", close, true);
    window.addEventListener("contextmenu", close, true);
    window.addEventListener("keydown", close, true);
    return () => {
      window.removeEventListener("pointerdown", close, true);
      window.removeEventListener("contextmenu", close, true);
      window.removeEventListener("keydown", close, true);
    };
  }, [menu]);

  const remove = async (tag: string) => {
    setMenu(null);
    setError("");
    const carried = itemsWithTag(tag);
    try {
      deleteTag(tag);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return;
    }
    try {
      await flushPlanner();
    } catch {
      setError(DELETE_UNSAVED);
    }
    ports().pushToast({
      text: "已删除标签「" + tag + "」" + (carried.length ? "· " + carried.length + " 条不再带它" : ""),
      icon: "undo",
      actionLabel: "撤销",
      undo: true,
      onAction: async () => {
        tagItems(tag, carried);
        try {
          await flushPlanner();
        } catch {
          ports().pushToast({ text: UNDO_UNSAVED, icon: "bell" });
        }
        return true;
      },
    });
  };

  return (
    <div className="btags">
      <div className="sec">
        <span className="sec-t">标签</span>
        <button
          type="button"
          className="bhd-add"
          aria-label="新建标签"
          disabled={!ready}
          title={ready ? "新建标签" : "标签加载中"}
          onClick={() => setEditing(editing && editing.name === undefined ? null : {})}
        >
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
      {editing && editing.name === undefined ? (
        <TagNameEditor
          onDone={(name) => {
            setEditing(null);
            onSelect(name);
          }}
          onCancel={() => setEditing(null)}
        />
      ) : null}
      {sorted.length === 0 ? <div className="bnone">还没有标签</div> : null}
      {sorted.map((tag) =>
        editing?.name === tag ? (
          <TagNameEditor
            key={tag}
            name={tag}
            onDone={(name) => {
              setEditing(null);
              onSelect(name);
            }}
            onCancel={() => setEditing(null)}
          />
        ) : (
          <div
            key={tag}
            className="tag-nav-row"
            data-drop-tag={tag}
            data-drop-active={zone === "tag:" + tag ? "true" : undefined}
            onContextMenu={(e) => {
              e.preventDefault();
              const x = Math.min(e.clientX, window.innerWidth - 128);
              const y = Math.min(e.clientY, window.innerHeight - 88);
              setMenu({ tag, x, y });
            }}
          >
            <button
              type="button"
              className={
                "btab " +
                tagColorClass(tag, tags) +
                (selected === tag ? " on" : "") +
                (zone === "tag:" + tag ? " hot" : "")
              }
              title={zone === "tag:" + tag ? "松开以添加标签「" + tag + "」" : tag}
              aria-pressed={selected === tag}
              onClick={() => onSelect(tag)}
            >
              <Tag size={15} aria-hidden="true" className="btab-ic" />
              <span className="tag-nav-name">{tag}</span>
              <span className="bcount">{counts.get(tag) ?? 0}</span>
            </button>
            <button
              type="button"
              className="tag-rename"
              aria-label={"重命名标签 " + tag}
              title="重命名标签"
              disabled={!ready}
              onClick={() => setEditing({ name: tag })}
            >
              <Pencil size={13} aria-hidden="true" />
            </button>
          </div>
        ),
      )}
      <ErrorLine error={error} />
      {menu ? (
        <div
          className="tag-menu ctx-pop"
          role="menu"
          aria-label={"标签「" + menu.tag + "」"}
          style={{ left: menu.x, top: menu.y }}
        >
          <button
            type="button"
            role="menuitem"
            disabled={!tagsReady()}
            onClick={() => {
              setEditing({ name: menu.tag });
              setMenu(null);
            }}
          >
            重命名
          </button>
          <button
            type="button"
            role="menuitem"
            className="danger"
            disabled={!tagsReady()}
            onClick={() => void remove(menu.tag)}
          >
            删除
          </button>
        </div>
      ) : null}
    </div>
  );
}
