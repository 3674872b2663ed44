// An item's tags in its detail panel: chips with remove buttons and a searchable picker.
import { Check, Plus, Tag, X } from "lucide-react";
import { useRef, useState } from "react";
import { normalizeTags } from "../../dates";
import { allTags, flushPlanner, toggleItemTag, type TagItemKind } from "../tags";
import { tagColorClass } from "../viewLabels";
import { ErrorLine } from "./ErrorLine";
import { useScheduleReady } from "./ready";
import { isComposing } from "../keys";

export const PICKER_WRITE_FAILED = "修改已显示，但还没保存成功。";

export function TagPicker({ kind, id, tags }: { kind: TagItemKind; id: string; tags: readonly string[] | undefined }) {
  const ready = useScheduleReady();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [error, setError] = useState("");
  const [unsaved, setUnsaved] = useState(false);
  const busy = useRef(false);
  const mine = normalizeTags(tags);
  const all = ready ? allTags() : [...mine];
  const q = query.trim();
  const options = all.filter((t) => t.toLowerCase().includes(q.toLowerCase()));

  const write = async () => {
    try {
      await flushPlanner();
      setUnsaved(false);
      return true;
    } catch {
      setUnsaved(true);
      setError(PICKER_WRITE_FAILED);
      return false;
    }
  };

  const toggle = async (tag: string) => {
    if (busy.current) return;
    busy.current = true;
    setError("");
    try {
      toggleItemTag(kind, id, tag);
      if (await write()) setQuery("");
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      busy.current = false;
    }
  };

  return (
    <div className="item-tags" aria-label="条目标签" role="group">
      <div className="item-tag-chips">
        {mine.map((tag) => (
          <span key={tag} className={"tg " + tagColorClass(tag, all)}>
            {tag}
            <button type="button" aria-label={"移除标签 " + tag} disabled={!ready} onClick={() => void toggle(tag)}>
              <X size={12} aria-hidden="true" />
            </button>
          </span>
        ))}
        <button
          type="button"
          className="item-tag-add"
          aria-label="添加标签"
          aria-expanded={open}
          disabled={!ready}
          onClick={() => {
            setOpen(!open);
            setQuery("");
          }}
        >
          <Tag size={13} aria-hidden="true" />
          标签
        </button>
      </div>
      {open ? (
        <div className="item-tag-picker">
          <input
            autoFocus
            value={query}
            aria-label="搜索或新建标签"
            placeholder="搜索或新建标签"
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (isComposing(e)) return;
              if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setOpen(false);
              } else if (e.key === "Enter" && q) {
                e.preventDefault();
                if (mine.includes(q)) setQuery("");
                else void toggle(q);
              }
            }}
          />
          <div className="item-tag-options" role="group">
            {options.map((tag) => (
              <button
                key={tag}
                type="button"
                role="checkbox"
                aria-checked={mine.includes(tag)}
                onClick={() => void toggle(tag)}
              >
                <span className="check">{mine.includes(tag) ? <Check size={12} aria-hidden="true" /> : null}</span>
                {tag}
              </button>
            ))}
            {q && !all.includes(q) ? (
              <button type="button" onClick={() => void toggle(q)}>
                <Plus size={12} aria-hidden="true" />
                {"新建「" + q + "」并添加"}
              </button>
            ) : null}
            {all.length === 0 && !q ? <div className="bnone">输入名称创建第一个标签</div> : null}
          </div>
        </div>
      ) : null}
      <ErrorLine error={error}>
        {unsaved ? (
          <button type="button" onClick={() => void write().then((ok) => ok && setError(""))}>
            重试保存
          </button>
        ) : null}
      </ErrorLine>
    </div>
  );
}
