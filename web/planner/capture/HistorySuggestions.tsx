// The chat composer's suggestions from the user's earlier messages: state, keys and the popup.
import { useEffect, useMemo, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { rankHistory, type RankedSuggestion } from "./history";
import "./capture.css";

export const HISTORY_HEADER = "说过的话 · ↑↓ 选择,Tab 填入,Esc 关闭";

export interface HistorySuggestionState {
  visible: boolean;
  items: RankedSuggestion[];
  active: number | null;
  /** True when the key was handled (the caller then stops it). */
  onKeyDown(e: Pick<ReactKeyboardEvent, "key" | "preventDefault"> & { submit?: boolean }): boolean;
  dismiss(): void;
  pick(index: number): void;
}

export function historySuggestions(
  draft: string,
  candidates: readonly string[],
  onPick: (text: string) => void,
): HistorySuggestionState {
  const [dismissed, setDismissed] = useState(false);
  const [active, setActive] = useState<number | null>(null);
  const items = useMemo(() => rankHistory(draft, candidates), [draft, candidates]);
  useEffect(() => {
    setDismissed(false);
    setActive(null);
  }, [draft]);
  const visible = !dismissed && items.length > 0;
  const fill = (i: number) => {
    const item = items[i];
    if (!item) return;
    setDismissed(true);
    setActive(null);
    onPick(item.text);
  };
  return {
    visible,
    items: visible ? items : [],
    active,
    dismiss: () => setDismissed(true),
    pick: fill,
    onKeyDown(e) {
      if (!visible) return false;
      const n = items.length;
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const step = e.key === "ArrowDown" ? 1 : -1;
        setActive(active === null ? (step > 0 ? 0 : n - 1) : (active + step + n) % n);
        return true;
      }
      if (e.key === "Tab") {
        e.preventDefault();
        fill(active ?? 0);
        return true;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setDismissed(true);
        return true;
      }
      if (e.submit && active !== null) {
        e.preventDefault();
        fill(active);
        return true;
      }
      return false;
    },
  };
}

function marked(item: RankedSuggestion): ReactNode[] {
  const marks = new Set(item.marks);
  const out: ReactNode[] = [];
  let run = "";
  let on = false;
  const push = (k: number) => {
    if (run) out.push(on ? <mark key={k}>{run}</mark> : run);
    run = "";
  };
  for (let i = 0; i < item.text.length; i++) {
    const m = marks.has(i);
    if (m !== on) {
      push(i);
      on = m;
    }
    run += item.text[i];
  }
  push(item.text.length);
  return out;
}

export function HistoryPopup({ state }: { state: HistorySuggestionState }) {
  if (!state.visible) return null;
  return (
    <div className="hist-pop" role="listbox" aria-label="说过的话">
      <div className="hist-pop-h">{HISTORY_HEADER}</div>
      {state.items.map((item, i) => (
        <button
          key={item.text}
          type="button"
          role="option"
          aria-selected={state.active === i}
          className="hist-row"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => state.pick(i)}
        >
          {marked(item)}
        </button>
      ))}
    </div>
  );
}
