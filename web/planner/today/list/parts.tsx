// Small pieces of the to-do list: the pick bar, the quick-add line and the bucket group header.
import { ChevronDown } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import type { Bucket } from "../../records";
import { useSchedule } from "../../scheduleStore";
import { useSelection } from "../../selection";
import { QuickAddHighlight } from "../../capture/QuickAddHighlight";
import { bulkComplete, bulkDelete } from "../bulk";
import { quickAddLine } from "./quickAddToasts";
import { isComposing } from "../keys";

export function PickBar({ n }: { n: number }) {
  return (
    <div className="pickbar" role="toolbar" aria-label="已选待办" data-testid="pickbar">
      <span>{"已选 " + n + " 条"}</span>
      <button type="button" onClick={() => bulkComplete()}>
        标为完成
      </button>
      <button type="button" onClick={() => bulkDelete()}>
        删除
      </button>
      <button type="button" onClick={() => useSelection.getState().clear()}>
        取消
      </button>
      <span className="pickbar-hint">点空白 / Esc 退出</span>
    </div>
  );
}

export function TodoQuickAdd({
  bucket = "open",
  tag = null,
  mobile = false,
}: {
  bucket?: Bucket;
  tag?: string | null;
  mobile?: boolean;
}) {
  const [text, setText] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const submit = (line: string) => {
    if (quickAddLine(line, bucket, tag) !== null || line.trim() === "") setText("");
  };
  return (
    <div className="addbar">
      <div className="qa-host">
        <QuickAddHighlight value={text} entry="list" inputRef={input} />
        <input
          ref={input}
          value={text}
          aria-label="记一条待办"
          placeholder="记一条 —— 「明天 3 点交周报」"
          data-testid="todo-quick-add"
          onChange={(e) => {
            const v = e.target.value;
            // a line break typed by a soft keyboard submits
            if (mobile && /\n/.test(v)) return submit(v.replace(/\n/g, ""));
            setText(v);
          }}
          onKeyDown={(e) => {
            if (e.key !== "Enter" || isComposing(e)) return;
            if (mobile && e.shiftKey) return;
            e.preventDefault();
            submit(text);
          }}
        />
      </div>
      <span className="kbd">Enter</span>
    </div>
  );
}

export function BucketHeader({
  bucket,
  label,
  count,
  folded,
  hot,
  onToggle,
  extra,
}: {
  bucket: Bucket;
  label: string;
  count: number;
  folded: boolean;
  hot: boolean;
  onToggle(): void;
  extra?: ReactNode;
}) {
  return (
    <div className={"grp bhd" + (folded ? " fold" : "")} data-bucket={bucket}>
      <div
        className="bhd-main"
        role="button"
        tabIndex={0}
        title={folded ? "展开" : "收起"}
        aria-expanded={!folded}
        onClick={onToggle}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            onToggle();
          }
        }}
      >
        <span className={"bdot k-" + bucket} />
        <span className="sec-t">{hot ? (bucket === "trash" ? "松手删除" : "放这儿") : label}</span>
        <span className="bcount">{count}</span>
        <ChevronDown size={16} className="chev" aria-hidden="true" />
      </div>
      {extra}
    </div>
  );
}

export function EmptyTrashButton({ bare }: { bare: boolean }) {
  return (
    <button
      type="button"
      className={bare ? "btn-empty-trash" : "bhd-add"}
      onClick={() => useSchedule.getState().emptyTrash()}
    >
      {bare ? "清空垃圾箱" : "清空"}
    </button>
  );
}
