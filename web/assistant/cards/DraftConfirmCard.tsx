// The editable draft a tool puts before the user: pending (summary or form), then decided.
import { useRef, useState, type KeyboardEvent } from "react";
import { Badge } from "../../ui/controls";
import { isSubmitKey } from "../../ui/keys";
import { cx } from "../../ui/marks";
import { DraftSchema, FORGET_ACCEPT_LABEL, FORGET_CANCEL_LABEL, REPEAT_LABELS, type Draft } from "../draft";
import { kindIcon } from "./icons";
import { decidedTime, DRAFT_LABELS, finalDraft, formOf, LEAD_OPTIONS, leadText, REPEAT_OPTIONS, summaryRows, type DraftForm } from "./draftForm";

export type DraftState = "pending" | "accepted" | "dismissed" | "interrupted";

export interface DraftConfirmCardProps {
  draft: Draft;
  state: DraftState;
  onConfirm(final: Draft): void;
  onCancel(): void;
  onResay?(): void;
  confirmLabel?: string;
  cancelLabel?: string;
}

const FOCUSABLE = "input, select, button";

function Decided({ draft, state, onResay }: Pick<DraftConfirmCardProps, "draft" | "state" | "onResay">) {
  const Icon = kindIcon(draft.kind);
  const time = decidedTime(draft);
  return (
    <div className="dc dc-line" data-testid="draft-card" data-state={state}>
      <Icon size={14} aria-hidden />
      <span className="dc-title">{draft.title}</span>
      {time ? <span className="tc-time">{time}</span> : null}
      {state === "accepted" ? (
        <Badge tone="success">已采纳</Badge>
      ) : state === "interrupted" ? (
        <>
          <Badge tone="warn">没有执行 · 这轮中断了</Badge>
          {onResay ? (
            <button type="button" className="tc-undo t-press" onClick={onResay}>
              重新说一次
            </button>
          ) : null}
        </>
      ) : (
        <Badge>已忽略</Badge>
      )}
    </div>
  );
}

export function DraftConfirmCard(p: DraftConfirmCardProps) {
  const { draft, state, onConfirm, onCancel } = p;
  const ambiguous = draft.ambiguous ?? [];
  const [editing, setEditing] = useState(ambiguous.length > 0);
  const [form, setForm] = useState<DraftForm>(() => formOf(draft));
  const [error, setError] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  if (state !== "pending") return <Decided draft={draft} state={state} onResay={p.onResay} />;
  const confirmLabel = p.confirmLabel ?? "加上";
  const cancelLabel = p.cancelLabel ?? "不用了";

  if (draft.kind === "memory") {
    // A forget request names the fact and never offers "记住".
    const forget = draft.forget === true;
    return (
      <div className="dc dc-line dc-memory" data-testid="draft-card" data-state="pending">
        <span>{(forget ? "栖禾想忘掉:「" : "栖禾想记住:「") + draft.title + "」"}</span>
        <span className="tc-gap" />
        <button type="button" className="dc-ok t-press" onClick={() => onConfirm(draft)}>
          {forget ? FORGET_ACCEPT_LABEL : "记住"}
        </button>
        <button type="button" className="dc-no t-press" onClick={onCancel}>
          {forget ? FORGET_CANCEL_LABEL : "不用"}
        </button>
      </div>
    );
  }

  const confirm = () => {
    const final = editing ? finalDraft(draft, form) : (({ ambiguous: _a, ...rest }) => rest)(draft);
    const checked = DraftSchema.safeParse(final);
    if (!checked.success) return setError(checked.error.issues[0]?.message ?? "有一项没填对");
    onConfirm(checked.data);
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    if (isSubmitKey(e.nativeEvent) && target.tagName !== "BUTTON") {
      e.preventDefault();
      confirm();
    } else if (e.key === "Escape") {
      e.preventDefault();
      onCancel();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (target.tagName === "SELECT") return;
      const all = [...(box.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])];
      const at = all.indexOf(target);
      if (at < 0 || all.length === 0) return;
      e.preventDefault();
      all[(at + (e.key === "ArrowDown" ? 1 : all.length - 1)) % all.length].focus();
    }
  };
  const set = <K extends keyof DraftForm>(k: K, v: DraftForm[K]) => setForm({ ...form, [k]: v });
  const timeAmbiguous = ambiguous.includes("startAt") || ambiguous.includes("dueAt");
  const label = DRAFT_LABELS[draft.kind];
  return (
    <div className="dc" data-testid="draft-card" data-state="pending" ref={box} onKeyDown={onKey}>
      <div className="dc-head">
        <span className="dc-k">{"要记一条 · " + label}</span>
        {ambiguous.length > 0 ? <Badge tone="warn">请确认高亮字段</Badge> : null}
        <Badge tone="accent">待确认</Badge>
      </div>
      {editing ? (
        <div className="dc-form">
          <label className={cx("dc-field", ambiguous.includes("title") && "is-ambiguous")}>
            <span>标题</span>
            <input value={form.title} maxLength={200} onChange={(e) => set("title", e.target.value)} />
          </label>
          <div className={cx("dc-field", timeAmbiguous && "is-ambiguous")}>
            <span>{draft.kind === "todo" ? "截止" : "时间"}</span>
            <input type="date" aria-label="日期" value={form.date} onChange={(e) => set("date", e.target.value)} />
            <input type="time" aria-label="时刻" value={form.time} onChange={(e) => set("time", e.target.value)} />
            {draft.kind === "event" ? (
              <>
                <span className="dc-to">到</span>
                <input type="time" aria-label="结束" value={form.endTime} onChange={(e) => set("endTime", e.target.value)} />
              </>
            ) : null}
          </div>
          {draft.kind === "event" ? (
            <>
              <label className="dc-field">
                <span>地点</span>
                <input value={form.location} maxLength={200} placeholder="(可留空)" onChange={(e) => set("location", e.target.value)} />
              </label>
              <label className="dc-field">
                <span>提醒</span>
                <select value={form.lead} onChange={(e) => set("lead", Number(e.target.value))}>
                  {LEAD_OPTIONS.map((n) => (
                    <option key={n} value={n}>
                      {leadText(n)}
                    </option>
                  ))}
                </select>
              </label>
              <label className="dc-field">
                <span>重复</span>
                <select value={form.repeat} onChange={(e) => set("repeat", e.target.value as DraftForm["repeat"])}>
                  {REPEAT_OPTIONS.map((r) => (
                    <option key={r} value={r}>
                      {REPEAT_LABELS[r]}
                    </option>
                  ))}
                </select>
              </label>
            </>
          ) : null}
          {draft.kind === "todo" ? (
            <label className="dc-field">
              <span>优先级</span>
              <select value={form.priority} onChange={(e) => set("priority", e.target.value as DraftForm["priority"])}>
                <option value="high">高</option>
                <option value="mid">中</option>
                <option value="low">低</option>
              </select>
            </label>
          ) : null}
        </div>
      ) : (
        <div className="dc-summary">
          {summaryRows(draft).map(([k, v]) => (
            <div key={k} className="dc-row">
              <span className="dc-row-k">{k}</span>
              <span>{v}</span>
            </div>
          ))}
        </div>
      )}
      {error ? <div className="dc-error" role="alert">{error}</div> : null}
      <div className="dc-acts">
        {!editing ? (
          <button type="button" className="dc-edit t-press" onClick={() => setEditing(true)}>
            修改
          </button>
        ) : null}
        <span className="dc-hint">
          <kbd>Enter</kbd> {confirmLabel}
        </span>
        <span className="tc-gap" />
        <button type="button" className="dc-no t-press" onClick={onCancel}>
          {cancelLabel}
        </button>
        <button type="button" className="dc-ok t-press" onClick={confirm}>
          {confirmLabel}
        </button>
      </div>
    </div>
  );
}
