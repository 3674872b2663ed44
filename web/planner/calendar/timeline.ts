// The day timeline's sequence: open items with the free gaps between them and the now marker.
export const GAP_THRESHOLD_MIN = 45;
export const GAP_CREATE_MAX_MIN = 60;
const MIN_MS = 60_000;

export interface TimedEntry {
  start: number;
  end?: number;
  done: boolean;
}

export type TimelineStep<T> =
  { kind: "gap"; start: number; end: number; minutes: number } | { kind: "item"; entry: T } | { kind: "now" };

/** A free stretch's length: "46 分钟", "1.5 小时", "1 小时 15 分钟". */
export function gapLengthText(minutes: number): string {
  if (minutes < 60) return minutes + " 分钟";
  if (minutes % 30 === 0) return minutes / 60 + " 小时";
  return Math.floor(minutes / 60) + " 小时 " + (minutes % 60) + " 分钟";
}

export function gapButtonText(minutes: number): string {
  return gapLengthText(minutes) + "空着 · 安排点什么";
}

/** The event a gap button creates: from the gap's start, at most an hour. */
export function gapCreateSpan(gapStart: number, minutes: number): { start: number; end: number } {
  return { start: gapStart, end: gapStart + Math.min(GAP_CREATE_MAX_MIN, minutes) * MIN_MS };
}

/**
 * The open entries (sorted by start) as rows, a gap before each one that starts more than 45 minutes
 * after the latest end so far, and (when `now` is given) the now marker before the first entry that
 * starts after now, else at the end.
 */
export function timelineSteps<T extends TimedEntry>(open: readonly T[], now?: number): TimelineStep<T>[] {
  const out: TimelineStep<T>[] = [];
  let latest: number | undefined;
  let nowPlaced = now === undefined;
  for (const entry of open) {
    if (latest !== undefined) {
      const minutes = Math.floor((entry.start - latest) / MIN_MS);
      if (minutes > GAP_THRESHOLD_MIN) out.push({ kind: "gap", start: latest, end: entry.start, minutes });
    }
    if (!nowPlaced && entry.start > now!) {
      out.push({ kind: "now" });
      nowPlaced = true;
    }
    out.push({ kind: "item", entry });
    const end = entry.end ?? entry.start;
    latest = latest === undefined ? end : Math.max(latest, end);
  }
  if (!nowPlaced) out.push({ kind: "now" });
  return out;
}
