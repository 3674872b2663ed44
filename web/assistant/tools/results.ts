// What every tool answers: the four kinds of result, the receipt card they carry, crash and
// write-outcome handling, and the outcome classes the runner and the chat pane read.
import type { TextBlock } from "../messages";
import { WRITE_PERSISTENCE_MESSAGE, WritePersistenceError } from "../repo/persisting";

export type CardKind =
  | "event"
  | "todo"
  | "reminder"
  | "slot"
  | "memory"
  | "goal"
  | "habit"
  | "focus"
  | "ask"
  | "settings"
  | "tag"
  | "conversation"
  | "attachment"
  | "subtask";

export interface CardChip {
  icon: "bell" | "repeat" | "flag" | "place" | "note";
  text: string;
  quiet?: boolean;
}

export interface CardNote {
  tone: "info" | "good";
  text: string;
}

export interface UndoDescriptor {
  kind: string;
  id: string;
  op: string;
  patch?: Record<string, unknown>;
  /** The patched fields' values right after the tool ran, added when the receipt is recorded. */
  expect?: Record<string, unknown> | { id: string; dueAt?: string; endAt?: string }[];
}

export interface ReceiptCard {
  kind: CardKind;
  action: string;
  title?: string;
  time?: string;
  sub?: string;
  place?: string;
  note?: string;
  chips?: CardChip[];
  notes?: CardNote[];
  changes?: { field: string; from: string; to: string }[];
  alternatives?: { field: string; why: string; options: { label: string; startAt: string; endAt?: string }[] };
  items?: unknown[];
  asked?: boolean;
  unchanged?: boolean;
  declined?: boolean;
  undoable?: boolean;
  undo?: UndoDescriptor;
  dueFrom?: "said" | "turn" | "unverified";
  priorityFrom?: "said" | "turn" | "unverified";
}

export interface ToolDetails {
  id?: string;
  display?: ReceiptCard;
  declined?: boolean;
  error?: boolean;
  userMessage?: string;
  protocol?: boolean;
}

export interface ToolResult {
  content: TextBlock[];
  details: ToolDetails;
}

const textResult = (text: string, details: ToolDetails): ToolResult => ({
  content: [{ type: "text", text }],
  details,
});

export function toolOk(text: string, details: ToolDetails = {}): ToolResult {
  const id = details.id;
  const withId = id && details.display?.action === "create" && !text.includes(id) ? text + "\n[id=" + id + "]" : text;
  return textResult(withId, details);
}

export function toolDeclined(text: string, display?: ReceiptCard): ToolResult {
  return textResult(text, display ? { declined: true, display: { ...display, declined: true } } : { declined: true });
}

export function toolError(text: string, userMessage: string): ToolResult {
  return textResult(text, { error: true, userMessage });
}

export function toolProtocolError(text: string, userMessage?: string): ToolResult {
  return textResult(
    text,
    userMessage === undefined ? { error: true, protocol: true } : { error: true, protocol: true, userMessage },
  );
}

/** The telemetry members the tools report through. */
export interface ToolTelemetry {
  toolFailure(place: string, error: { name: string; message: string; stack?: string }): void;
  staleWrite(tool: string, method: string): void;
  badTimeZone?(zone: string, place: string): void;
}

export interface ReportingPorts {
  telemetry: ToolTelemetry;
}

function asError(e: unknown): Error {
  if (e instanceof Error) return e;
  return new Error(typeof e === "string" ? e : (JSON.stringify(e) ?? String(e)));
}

/** Hands a fault to the tool-failure log (never throwing itself) and answers it as an error. */
export function reportToolFailure(ports: ReportingPorts, place: string, error: unknown): Error {
  const err = asError(error);
  try {
    ports.telemetry.toolFailure(place, { name: err.name, message: err.message, stack: err.stack });
  } catch (e) {
    console.error("[tool] 出错记录没写上", place, e);
  }
  return err;
}

/** Runs a step that only enriches a receipt; a throw is reported and the fallback used. */
export function guarded<T>(ports: ReportingPorts, place: string, step: () => T, fallback: T): T {
  try {
    return step();
  } catch (e) {
    reportToolFailure(ports, place, e);
    return fallback;
  }
}

export function toolCrashResult(
  ports: ReportingPorts,
  tool: string,
  noun: string,
  error: unknown,
  card?: Partial<Pick<ReceiptCard, "kind" | "action" | "title">>,
): ToolResult {
  const err = reportToolFailure(ports, tool + ":crash", error);
  if (err instanceof WritePersistenceError || err.name === "WritePersistenceError") {
    const result = toolError(WRITE_PERSISTENCE_MESSAGE, WRITE_PERSISTENCE_MESSAGE);
    result.details.display = {
      kind: card?.kind ?? "todo",
      action: card?.action ?? "update",
      title: card?.title ?? noun,
      notes: [{ tone: "info", text: WRITE_PERSISTENCE_MESSAGE }],
      undoable: false,
    };
    return result;
  }
  const result = toolError(noun + "操作失败:" + err.message, "本机处理时出了错 —— 再说一次试试");
  result.details.display = {
    kind: card?.kind ?? "todo",
    action: card?.action ?? "update",
    title: card?.title ?? noun,
    notes: [
      { tone: "info", text: "本机出错(" + err.name + ")—— 这一条没做成" },
      { tone: "info", text: "详细原因留在这台电脑上了:设置 → 导出本机数据,把那份文件发给我们就能看到" },
    ],
    undoable: false,
  };
  return result;
}

export type WriteOutcome = { ok: true; row?: unknown; along?: unknown[] } | { ok: false; why?: string; row?: unknown };

const staleReported = new Set<string>();

/**
 * Whether a repository write was refused. A missing or string outcome counts as success (reported
 * once per tool and method); an object is refused exactly when its `ok` is false.
 */
export function writeRefused(ports: ReportingPorts, tool: string, method: string, outcome: unknown): boolean {
  if (outcome === undefined || outcome === null || typeof outcome === "string") {
    const key = tool + "." + method;
    if (!staleReported.has(key)) {
      staleReported.add(key);
      console.warn("[wrote] 这个宿主没按 WriteOutcome 给结果,已当成功处理:" + key);
      try {
        ports.telemetry.staleWrite(tool, method);
      } catch {
        /* telemetry faults never stop a write */
      }
    }
    return false;
  }
  return typeof outcome === "object" && (outcome as { ok?: unknown }).ok === false;
}

export type OutcomeClass = "ok" | "failed" | "protocol" | "interrupted";

const PROTOCOL_TEXT =
  /Validation failed|Received arguments|Invalid arguments|must be equal to|\bschema\b|Tool .{0,64}not found/i;

function resultText(result: { content?: readonly { type: string; text?: string }[] }): string {
  return (result.content ?? []).map((b) => (b.type === "text" ? (b.text ?? "") : "")).join("");
}

/** The class of a finished call: `isError` is the agent's tool-error flag, `stopping` a stop in progress. */
export function outcomeOf(
  result: { content?: readonly { type: string; text?: string }[]; details?: unknown },
  isError: boolean,
  stopping = false,
): OutcomeClass {
  const details = (result.details ?? {}) as ToolDetails;
  if (details.protocol === true) return "protocol";
  if (details.error === true) return "failed";
  if (!isError) return "ok";
  if (stopping) return "interrupted";
  return PROTOCOL_TEXT.test(resultText(result)) && !details.userMessage ? "protocol" : "failed";
}

export const FAILED_CARD_TEXT = "这条没做成";
export const FAILED_RETRY_TEXT = "出错了,再说一次试试";
export const UNFINISHED_CALL_TEXT = "这一条没跑起来 —— 你的日程和待办一个字都没动,再说一次试试";
export const STOPPED_TOOL_TEXT = "用户已停止，这次没有执行";
export const STOPPED_TOOL_USER_TEXT = "已停止";
