// The pop-up for several picked to-dos.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { ports } from "../ports";
import type { Priority } from "../records";
import { useSelection } from "../selection";
import { placePopover } from "../today/viewLabels";
import { bulkComplete, bulkDelete, bulkPostpone, bulkPriority } from "../today/bulk";
import "./editors.css";

export function PickedItemsMenu({ x, y, onClose }: { x: number; y: number; onClose(): void }) {
  const picked = useSelection((s) => s.picked);
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useLayoutEffect(() => {
    const el = box.current;
    if (el)
      setPos(
        placePopover(
          { left: x, top: y, bottom: y },
          { width: 208, height: el.offsetHeight },
          { width: window.innerWidth, height: window.innerHeight },
        ),
      );
  }, [x, y]);
  useEffect(() => {
    if (!picked.length) closeRef.current();
  }, [picked.length]);
  useEffect(() => {
    const down = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) closeRef.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      closeRef.current();
    };
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("keydown", key, true);
    };
  }, []);
  const run = (verb: string, fn: () => number) => {
    try {
      if (!fn()) ports().pushToast({ text: "没有可" + verb + "的 —— 选中的这些已经不在清单里了", ttl: 5_000 });
    } catch (e) {
      console.error("[pick] 批量" + verb + "失败", e);
      ports().pushToast({ text: "没" + verb + "成 —— 出错了,再试一次", ttl: 8_000 });
    }
    onClose();
  };
  const label = "选中 " + picked.length + " 条";
  return (
    <div
      className="ctx-pop pick-menu"
      role="dialog"
      aria-label={label}
      data-modal
      ref={box}
      style={{ position: "fixed", left: pos.left, top: pos.top, width: 208 }}
    >
      <div className="ctx-title-text">{label}</div>
      <div className="pick-list">
        <button type="button" onClick={() => run("标记", bulkComplete)}>
          标为完成
        </button>
        <button type="button" onClick={() => run("推迟", () => bulkPostpone(1))}>
          推迟一天
        </button>
        <div className="pick-h">优先级</div>
        <div className="pick-row">
          {(
            [
              ["high", "高"],
              ["mid", "中"],
              ["low", "低"],
            ] as [Priority, string][]
          ).map(([p, t]) => (
            <button key={p} type="button" onClick={() => run("改优先级", () => bulkPriority(p))}>
              {t}
            </button>
          ))}
        </div>
        <button type="button" className="danger" onClick={() => run("删", bulkDelete)}>
          删除
        </button>
        <button type="button" onClick={() => (useSelection.getState().clear(), onClose())}>
          取消选择
        </button>
      </div>
    </div>
  );
}
