// The "process" block of a reply: its summary row, and when open the thinking, tool calls and questions.
import { useState, type ReactElement } from "react";
import { ListChecks, Loader2 } from "lucide-react";
import { cx } from "../../ui/marks";
import type { ToolCard as ToolMessage } from "../chat/types";
import { headline, isQuery, undoLabel } from "./labels";
import { answerText, durationText, nounsOf, scopeOf, type ProcessItem, type Step } from "./process";
import { ToolArgumentValues } from "./ToolCard";

export const THINK_FOLD_CHARS = 280;
export const THINK_FOLD_LINES = 4;

/** The folded view of a thinking text: first (or, while streaming, last) four lines, at most 280 characters. */
export function thinkingFold(text: string, streaming = false): { folds: boolean; shown: string } {
  const lines = text.split("\n");
  const folds = [...text].length > THINK_FOLD_CHARS || lines.length > THINK_FOLD_LINES;
  if (!folds) return { folds, shown: text };
  if (streaming) {
    const tail = [...lines.slice(-THINK_FOLD_LINES).join("\n")];
    return { folds, shown: "…" + tail.slice(-THINK_FOLD_CHARS).join("") };
  }
  return { folds, shown: [...lines.slice(0, THINK_FOLD_LINES).join("\n")].slice(0, THINK_FOLD_CHARS).join("") + "…" };
}

function ThinkStep({ step }: { step: Extract<Step, { kind: "think" }> }) {
  const [open, setOpen] = useState(false);
  const [full, setFull] = useState(false);
  const d = durationText(step.durationMs);
  if (!step.text) {
    return <div className="tp-think is-empty">{step.unavailable ? "本轮未返回思考摘要" : "已思考 " + d + " · 无可展示的摘要"}</div>;
  }
  const fold = thinkingFold(step.text, step.streaming);
  return (
    <div className="tp-think">
      <button type="button" className="tp-toggle t-press" aria-expanded={open} onClick={() => setOpen(!open)}>
        {(step.streaming ? "正在思考" : "思考摘要") + (d ? " · " + d : "")}
      </button>
      {open ? (
        <div className="tp-think-text">
          {full || !fold.folds ? step.text : fold.shown}
          {fold.folds ? (
            <button type="button" className="tp-full t-press" onClick={() => setFull(!full)}>
              {full ? "收起全文" : "展开全文"}
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

function verbOf(t: ToolMessage): string {
  if (isQuery(t)) return "查";
  const a = t.display?.action ?? (typeof t.args?.action === "string" ? t.args.action : "");
  return { create: "建", update: "改", delete: "删", complete: "完成" }[a] ?? "调用";
}

function rowText(t: ToolMessage): { text: string; tail: string } {
  const d = t.display;
  const stopped = t.status === "interrupted";
  if (!d) {
    if (t.status === "done") return { text: "已返回", tail: "" };
    if (isQuery(t)) {
      const tail = t.status === "protocol" ? "未执行" : t.status === "failed" ? "查询失败" : stopped ? "已停止" : "";
      return { text: scopeOf(t) || "查询记录", tail };
    }
    return { text: "没有结果", tail: t.status === "failed" ? "没成" : stopped ? "已停止" : t.status === "protocol" ? "没被接受" : "" };
  }
  if (isQuery(t)) return { text: d.title ?? "", tail: t.undone ? undoLabel(true, t.undoneAs) : (d.items?.length ?? 0) + " 条" };
  const newValue = d.changes?.[0]?.to;
  const text = (d.title ?? headline(d, t.name)) + (newValue ? " → " + newValue : d.time ? " · " + d.time : "");
  const tail = t.undone
    ? undoLabel(true, t.undoneAs)
    : t.status === "failed"
      ? "没成"
      : stopped
        ? "已停止"
        : t.status === "protocol"
          ? "没被接受"
          : d.declined
            ? "未采纳"
            : d.unchanged
              ? d.action === "create"
                ? "已有记录"
                : "没有改动"
              : "";
  return { text, tail };
}

function ToolRow({ t }: { t: ToolMessage }) {
  const [open, setOpen] = useState(false);
  const { text, tail } = rowText(t);
  const args = t.args ?? {};
  const expandable = Object.keys(args).length > 0 || !!t.error || !!t.display?.notes?.length || !!t.display?.items?.length || !t.display;
  const reverted = t.undone && !t.undoneAs;
  return (
    <div className="tp-row">
      <button type="button" className={cx("tp-row-h t-press", reverted && "is-reverted")} aria-expanded={open} disabled={!expandable} onClick={() => setOpen(!open)}>
        <span className="tp-verb">{verbOf(t)}</span>
        <span className="tp-text">{text}</span>
        {t.status === "running" ? <Loader2 size={12} className="tc-spin" aria-hidden /> : null}
        {tail ? <span className="tp-tail">{tail}</span> : null}
      </button>
      {open ? (
        <div className="tp-row-d">
          <div className="tp-name">{t.name}</div>
          {t.errorForUser ? <div>{t.errorForUser}</div> : null}
          <div className="tp-args-h">{Object.keys(args).length ? "调用参数" : "没有参数"}</div>
          {Object.keys(args).length ? <ToolArgumentValues args={args} /> : null}
          {t.error && t.error !== t.errorForUser ? <pre className="tc-raw">{t.error}</pre> : null}
          {(t.display?.notes ?? []).map((n) => (
            <div key={n.text} className="tc-note">{n.text}</div>
          ))}
          {isQuery(t) && t.display?.items?.length
            ? (t.display.items as { id?: string; title?: string; time?: string }[]).map((it, i) => (
                <div key={it.id ?? i} className="tc-list-row">
                  {it.time ? <span className="tc-list-time">{it.time}</span> : null}
                  <span>{it.title}</span>
                </div>
              ))
            : null}
        </div>
      ) : null}
    </div>
  );
}

function ToolGroup({ tools }: { tools: ToolMessage[] }) {
  const [open, setOpen] = useState(false);
  if (tools.length === 1) return <ToolRow t={tools[0]} />;
  const allQueries = tools.every(isQuery);
  const failed = tools.filter((t) => t.status === "failed" || t.status === "protocol").length;
  const stopped = tools.filter((t) => t.status === "interrupted").length;
  const running = tools.find((t) => t.status === "running");
  const head =
    (allQueries ? "查询" + (nounsOf(tools) || "记录") : "工具调用") +
    " · " + tools.length + " 次" +
    (failed ? "· " + failed + " 次未完成" : "") +
    (stopped ? "· " + stopped + " 次已停止" : "") +
    (running ? (isQuery(running) ? "· 正在查" + scopeOf(running) : "· 进行中") : "");
  return (
    <div className="tp-group">
      <button type="button" className="tp-toggle t-press" aria-expanded={open} onClick={() => setOpen(!open)}>
        {head}
      </button>
      {open ? tools.map((t, i) => <ToolRow key={i} t={t} />) : null}
    </div>
  );
}

function AskRow({ step }: { step: Extract<Step, { kind: "ask" }> }) {
  return (
    <div className="tp-row tp-ask">
      <span className="tp-verb">问</span>
      <span className="tp-text">{step.question + " → " + answerText(step.answer)}</span>
    </div>
  );
}

function Steps({ steps }: { steps: Step[] }) {
  const out: ReactElement[] = [];
  for (let i = 0; i < steps.length; i++) {
    const s = steps[i];
    if (s.kind === "tool") {
      const run: ToolMessage[] = [];
      let j = i;
      while (j < steps.length && steps[j].kind === "tool") run.push((steps[j++] as Extract<Step, { kind: "tool" }>).tool);
      out.push(<ToolGroup key={s.id} tools={run} />);
      i = j - 1;
    } else if (s.kind === "think") out.push(<ThinkStep key={s.id} step={s} />);
    else out.push(<AskRow key={s.id} step={s} />);
  }
  return <>{out}</>;
}

export function ProcessLog({ item, defaultOpen = false }: { item: ProcessItem; defaultOpen?: boolean }) {
  const [open, setOpen] = useState(defaultOpen);
  const calls = item.steps.filter((s) => s.kind === "tool").length;
  const runningOrStreaming = item.steps.some((s) => (s.kind === "tool" && s.tool.status === "running") || (s.kind === "think" && s.streaming));
  const showLiveDots = item.active && !!item.live && !runningOrStreaming;
  if (item.steps.length === 0) {
    return (
      <div className="turn-process is-empty" data-testid="turn-process">
        <span className="tp-live">正在处理<span className="tp-dots" aria-hidden><i /><i /><i /></span></span>
      </div>
    );
  }
  return (
    <div className={cx("turn-process", open && "is-open")} data-testid="turn-process">
      <button type="button" className="tp-sum t-press" title={item.summary} aria-expanded={open} onClick={() => setOpen(!open)}>
        {item.active ? <Loader2 size={13} className="tc-spin" aria-hidden /> : <ListChecks size={13} aria-hidden />}
        <span className="tp-sum-k">{(item.active ? "正在处理" : "处理记录") + (calls ? " · " + calls + " 次调用" : "")}</span>
        <span className="tp-sum-t">{item.active && item.live ? item.live : item.summary}</span>
      </button>
      {open ? (
        <div className="tp-steps">
          <Steps steps={item.steps} />
          {showLiveDots ? (
            <div className="tp-live">正在处理<span className="tp-dots" aria-hidden><i /><i /><i /></span></div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

