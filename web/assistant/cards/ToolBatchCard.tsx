// The receipts of one reply: lone cards first, then one card or a batch with a shared undo.
import { useState } from "react";
import { ChevronDown, ChevronUp, Loader2, Undo2 } from "lucide-react";
import { cx } from "../../ui/marks";
import { batchHeadline, batchStats, batchUndo, isLive, isPinned, splitBatch, type BatchEntry } from "./batch";
import { TONE, toneOf } from "./labels";
import { hasMustSee, ToolCard } from "./ToolCard";
import { runUndoDetailed } from "./appUndo";
import type { UndoOrigin, UndoResult } from "./undo";

export interface ToolBatchCardProps {
  cards: BatchEntry[];
  /** Message ids of the cards, in order (the same as `cards[i].id`). */
  ids?: string[];
  /** Whether a user message follows the batch. */
  laterUser: boolean;
  onToggle(id: string, open: boolean): void;
  onUndone(id: string, result: Exclude<UndoResult, false>): void;
  /** Cards already judged by the process log: drawn as given. */
  judged?: boolean;
  origin?: UndoOrigin;
}

function openOf(e: BatchEntry, pinnedOrRunning: boolean, laterUser: boolean): boolean {
  if (e.tool.open !== undefined) return e.tool.open;
  if (pinnedOrRunning) return true;
  return hasMustSee(e.tool) && !laterUser;
}

export function ToolBatchCard({ cards, laterUser, onToggle, onUndone, judged, origin }: ToolBatchCardProps) {
  const [showAll, setShowAll] = useState(false);
  const split = judged
    ? { alone: cards.filter((e) => e.tool.status === "done" && (e.tool.display?.action === "query" || e.tool.display?.action === "search" || e.tool.display?.unchanged || e.tool.display?.declined)), items: [] as BatchEntry[] }
    : splitBatch(cards);
  const items = judged ? cards.filter((e) => !split.alone.includes(e)) : split.items;
  const stats = batchStats(items);
  const pinned = isPinned(items);
  const lone = split.alone.map((e) => (
    <ToolCard key={e.id} data={e.tool} args={false} open={openOf(e, false, laterUser)} onToggle={(o) => onToggle(e.id, o)} onUndone={(r) => onUndone(e.id, r)} origin={origin} />
  ));
  if (items.length === 0) return <>{lone}</>;
  if (items.length === 1 && stats.running === 0) {
    const e = items[0];
    return (
      <>
        {lone}
        <ToolCard data={e.tool} open={openOf(e, pinned, laterUser)} onToggle={(o) => onToggle(e.id, o)} onUndone={(r) => onUndone(e.id, r)} origin={origin} />
      </>
    );
  }
  const first = items.find((e) => e.tool.display)?.tool.display;
  const tone = pinned ? TONE.upd : first ? TONE[toneOf(first)] : TONE.upd;
  const head = batchHeadline(items);
  const undo = batchUndo(items);
  const open = showAll || pinned || stats.running > 0;
  const undoAll = () => {
    for (const e of items) {
      if (!isLive(e.tool)) continue;
      const result = runUndoDetailed(e.tool.display!.undo!, origin);
      if (result !== false) onUndone(e.id, result);
    }
  };
  return (
    <>
      {lone}
      <div className={cx("tc tc-batch", tone.card, pinned && "is-pinned")} data-testid="tool-batch">
        <div className="tc-row">
          {stats.running > 0 ? <Loader2 size={14} className="tc-spin" aria-hidden /> : null}
          <span className={cx("tc-head", tone.head)}>{head.text}</span>
          {head.counter ? <span className="tc-counter">{head.counter}</span> : null}
          <span className="tc-gap" />
          {!pinned && stats.running === 0 ? (
            <button type="button" className="tc-more t-press" aria-expanded={open} onClick={() => setShowAll(!open)}>
              {open ? "收起" : "展开"} {open ? <ChevronUp size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
            </button>
          ) : null}
          {undo.button ? (
            <button type="button" className="tc-undo t-press" onClick={undoAll} data-testid="batch-undo">
              <Undo2 size={13} aria-hidden />
              {undo.button}
            </button>
          ) : null}
        </div>
        {open ? (
          <div className="tc-batch-items">
            {items.map((e) => (
              <ToolCard key={e.id} data={e.tool} args={false} open={openOf(e, pinned || stats.running > 0, laterUser) && e.tool.open === true} onToggle={(o) => onToggle(e.id, o)} onUndone={(r) => onUndone(e.id, r)} origin={origin} />
            ))}
          </div>
        ) : null}
        {undo.closing ? <div className="tc-closing">{undo.closing}</div> : null}
      </div>
    </>
  );
}
