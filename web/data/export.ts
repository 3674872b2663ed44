// "导出我的数据": every stored document as JSON, the events as iCalendar, the attachments as ZIP.
import type { ScheduleEvent } from "../planner/records";
import { eventsToIcs } from "./ics";
import type { KvRepo } from "./kv";

export type ArtifactKind = "json" | "ics" | "zip";

export const ARTIFACT_LABELS: Record<ArtifactKind, string> = {
  json: "数据(JSON)",
  ics: "日程(ICS)",
  zip: "附件(ZIP)",
};

export interface ExportArtifact {
  kind: ArtifactKind;
  label: string;
  bytes: number;
}

export interface ExportResult {
  json: true;
  ics: boolean;
  keys: number;
  attachments: number;
  missingAttachments: number;
  trimmed: number | null;
  failed: string[];
  artifacts: ExportArtifact[];
  /** Events left out of the calendar file (a time, id or rule that cannot be written). */
  skippedEvents: number;
}

export interface BuiltExport {
  keys: string[];
  json: string;
  ics: string | null;
  skippedEvents: number;
  trimmed: number | null;
}

/** Sum of the stored sessions' `trimmed` counts; null when it cannot be known. */
export function trimmedCount(sessions: unknown, trimAudit: unknown): number | null {
  if (sessions === null || sessions === undefined) return 0;
  if (!Array.isArray(sessions)) return null;
  let sum = 0;
  for (const s of sessions) {
    if (!s || typeof s !== "object" || Array.isArray(s)) return null;
    const t = (s as { trimmed?: unknown }).trimmed;
    if (t === undefined) continue;
    if (typeof t !== "number" || !Number.isFinite(t) || t < 0) return null;
    sum += t;
  }
  if (sum > 0) return sum;
  const trusted = !!trimAudit && typeof trimAudit === "object" && (trimAudit as { trusted?: unknown }).trusted === true;
  return trusted ? 0 : null;
}

const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export async function buildExport(
  repo: KvRepo,
  now: Date = new Date(),
  diagnostics: { toolFailurePersistErrors: number } = { toolFailurePersistErrors: 0 },
): Promise<BuiltExport> {
  const keys = (await repo.keys()).slice().sort(byCodeUnit);
  const data: Record<string, unknown> = {};
  for (const key of keys) data[key] = await repo.get(key);
  const json = JSON.stringify(
    { app: "nysk", schema: 2, exportedAt: now.toISOString(), keys, data, diagnostics },
    null,
    2,
  );
  const events = Array.isArray(data.events) ? (data.events as ScheduleEvent[]) : [];
  const calendar = events.length ? eventsToIcs(events, now) : null;
  return {
    keys,
    json,
    ics: calendar?.text ?? null,
    skippedEvents: calendar?.skipped ?? 0,
    trimmed: trimmedCount(data.sessions, data.trimAudit),
  };
}

export const utf8Length = (text: string): number => new TextEncoder().encode(text).length;

export const DOWNLOAD_URL_LIFETIME_MS = 4_000;

/** Offers text or bytes as a download named `name`; the address is released after 4 s. */
export function offerDownload(name: string, contents: string | Uint8Array, type: string): void {
  const part = typeof contents === "string" ? contents : (contents as Uint8Array<ArrayBuffer>);
  const url = URL.createObjectURL(new Blob([part], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export interface ExportDeps {
  repo(): Promise<KvRepo>;
  /** Writes every store now; answers the labels of the stores whose write failed. */
  flushStores(): Promise<string[]>;
  /** The attachment archive, or null when there is nothing to archive. */
  attachmentsZip(now: Date): Promise<{ count: number; bytes: Uint8Array; missing: string[] } | null>;
  toolFailurePersistErrors(): number;
  offer(name: string, contents: string | Uint8Array, type: string): void;
}

export async function exportMyData(deps: ExportDeps, now: Date = new Date()): Promise<ExportResult> {
  const failed = await deps.flushStores();
  const built = await buildExport(await deps.repo(), now, {
    toolFailurePersistErrors: deps.toolFailurePersistErrors(),
  });
  const date = now.toISOString().slice(0, 10);
  const artifacts: ExportArtifact[] = [];
  deps.offer("nysk-export-" + date + ".json", built.json, "application/json");
  artifacts.push({ kind: "json", label: ARTIFACT_LABELS.json, bytes: utf8Length(built.json) });
  if (built.ics !== null) {
    deps.offer("nysk-events-" + date + ".ics", built.ics, "text/calendar");
    artifacts.push({ kind: "ics", label: ARTIFACT_LABELS.ics, bytes: utf8Length(built.ics) });
  }
  const zip = await deps.attachmentsZip(now);
  if (zip) {
    deps.offer("nysk-attachments-" + date + ".zip", zip.bytes, "application/zip");
    artifacts.push({ kind: "zip", label: ARTIFACT_LABELS.zip, bytes: zip.bytes.length });
  }
  return {
    json: true,
    ics: built.ics !== null,
    keys: built.keys.length,
    attachments: zip?.count ?? 0,
    missingAttachments: zip?.missing.length ?? 0,
    trimmed: built.trimmed,
    failed,
    artifacts,
    skippedEvents: built.skippedEvents,
  };
}

// ---- texts of the settings section ----

const MIB = 1024 * 1024;

function zipSize(bytes: number): string {
  if (bytes >= MIB) return (bytes / MIB).toFixed(1) + " MB";
  return Math.max(1, Math.round(bytes / 1024)) + " KB";
}

/** The export result toast; `lead` is "已导出", or "你刚导出了" inside the clear-all row. */
export function exportResultText(
  artifacts: readonly ExportArtifact[],
  trimmed: number | null,
  missing: number,
  failed: readonly string[],
  lead: "已导出" | "你刚导出了" = "已导出",
): string {
  const parts = artifacts.map((a) => (a.kind === "zip" ? a.label + "," + zipSize(a.bytes) : a.label)).join(" · ");
  let tail = "";
  if (missing > 0) tail += "。有 " + missing + " 个附件未能导出，详情见附件包中的 index.json";
  if (failed.length) tail += "。以下数据可能不是最新的：" + failed.join("、") + "。请重试";
  if (trimmed === null)
    return lead + "这台电脑上现有的数据:" + parts + "。我没能确认是否有更早的对话没被保留 —— 如果有,它们不在导出里" + tail;
  if (trimmed > 0)
    return (
      lead +
      "这台电脑上现有的数据:" +
      parts +
      "。" +
      "更早的 " +
      trimmed +
      " 条没有保留在这台设备上" +
      " —— 它们不在导出里,应用里也找不回来了" +
      tail
    );
  if (tail) return lead + "这台电脑上可读取的数据:" + parts + tail;
  return lead + "这台电脑上的全部数据:" + parts;
}

export function exportFailedStoresText(labels: readonly string[]): string {
  return (
    labels.map((l) => "「" + l + "」").join("") +
    "没能写进这次导出 —— 它们还在应用里,没有丢。再导一次试试,在清除之前。"
  );
}

export interface SyncCounts {
  pushedTotal: number;
  pending: number;
}

export function clearWarningText(status: SyncCounts | null, syncOn: boolean): string {
  if (syncOn && status && status.pushedTotal > 0) {
    if (status.pending === 0) return "云端副本不受影响。要一并删掉,先关同步、再用「删除云端副本」。";
    return "⚠ 还有 " + status.pending + " 条没上传到云端,清除之后这 " + status.pending + " 条找不回来。";
  }
  return "⚠ 云端没有你的备份,清除之后这些内容找不回来。";
}

export const EXPORT_NOTE =
  "导出的是一个 JSON 文件 —— 目前还不能导回" + "栖禾" + "。它能让你留着、随时打开看,但清除之后,应用里就是空的。";
export const SYNC_FIRST_LABEL = "先同步";
