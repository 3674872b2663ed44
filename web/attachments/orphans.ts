// The orphan collector: removes metadata whose owner is gone and bytes nothing refers to.
import { shellInternals } from "../shell/internals";
import { getBlobStore } from "./getBlobStore";
import { blobKeyOf, ownerKey, type AttachmentMeta } from "./meta";
import { isBlobPinned } from "./pins";
import { attachmentPorts, type ScheduleSnapshot } from "./ports";
import { useAttachments } from "./store";

export const ORPHAN_SWEEP_DELAY_MS = 2_000;

export const SKIP_SCHEDULE_NOT_LOADED = "日程还没读完 —— 这会儿「活着的实体」是空的,照它回收会把全部附件删光";
export const SKIP_ATTACHMENTS_NOT_LOADED = "附件元数据还没读完 —— 盘上每个 id 都会显得「没人指着」";
export const SKIP_RUNNING = "上一轮还没跑完";
export const SKIP_CHANGED = "附件或所属条目已改变，稍后重新检查";
export const SKIP_UNDO_OPEN = "还有没关掉的提示或可撤销的改动 —— 等它们过去再回收";

export interface OrphanPlanInput {
  items: readonly AttachmentMeta[];
  /** Listed blob keys, pinned ones already left out. */
  blobKeys: readonly string[];
  liveOwners: ReadonlySet<string>;
  scheduleLoaded: boolean;
  attachmentsLoaded: boolean;
}

export type OrphanPlan = { skip: string } | { skip: null; dropMeta: string[]; removeBlobs: string[] };

export interface SweepResult {
  meta: number;
  blobs: number;
  skipped: string | null;
}

export function liveOwnersOf(schedule: ScheduleSnapshot, held: ReadonlySet<string> = new Set()): Set<string> {
  const live = new Set(held);
  for (const e of schedule.events) live.add("event:" + e.id);
  for (const t of schedule.todos) live.add("todo:" + t.id);
  for (const t of schedule.trash) live.add("todo:" + t.id);
  return live;
}

export function planOrphanSweep(input: OrphanPlanInput): OrphanPlan {
  if (!input.scheduleLoaded) return { skip: SKIP_SCHEDULE_NOT_LOADED };
  if (!input.attachmentsLoaded) return { skip: SKIP_ATTACHMENTS_NOT_LOADED };
  const kept = new Set<string>();
  const dropMeta: string[] = [];
  for (const meta of input.items) {
    if (input.liveOwners.has(ownerKey(meta.owner))) kept.add(blobKeyOf(meta));
    else dropMeta.push(meta.id);
  }
  return { skip: null, dropMeta, removeBlobs: input.blobKeys.filter((key) => !kept.has(key)) };
}

/** A removal may still be undone while a toast shows or the undo history / a receipt can undo it. */
function undoStillOpen(): boolean {
  const { toasts, undo } = attachmentPorts();
  return toasts.showing() || undo.pending();
}

let running = false;

export async function collectOrphanAttachments(): Promise<SweepResult> {
  if (running) return { meta: 0, blobs: 0, skipped: SKIP_RUNNING };
  running = true;
  try {
    if (undoStillOpen()) return { meta: 0, blobs: 0, skipped: SKIP_UNDO_OPEN };
    const store = getBlobStore();
    const listed = await store.list();
    const { schedule, undo } = attachmentPorts();
    const snap = schedule.snapshot();
    const { items, hydrated } = useAttachments.getState();
    const plan = planOrphanSweep({
      items,
      blobKeys: listed.filter((key) => !isBlobPinned(key)),
      liveOwners: liveOwnersOf(snap, undo.heldOwners()),
      scheduleLoaded: snap.loaded,
      attachmentsLoaded: hydrated,
    });
    if (plan.skip !== null) return { meta: 0, blobs: 0, skipped: plan.skip };
    if (plan.dropMeta.length === 0 && plan.removeBlobs.length === 0) return { meta: 0, blobs: 0, skipped: null };

    const unchanged = () => {
      const now = schedule.snapshot();
      return (
        useAttachments.getState().items === items &&
        now.events === snap.events &&
        now.todos === snap.todos &&
        now.trash === snap.trash
      );
    };
    let removed = 0;
    for (const key of plan.removeBlobs) {
      if (!unchanged()) break;
      if (isBlobPinned(key)) continue;
      await store.remove(key);
      removed++;
    }
    if (unchanged()) {
      await useAttachments.getState().dropMeta(plan.dropMeta);
      return { meta: plan.dropMeta.length, blobs: removed, skipped: null };
    }
    scheduleOrphanSweep();
    return { meta: 0, blobs: removed, skipped: SKIP_CHANGED };
  } finally {
    running = false;
  }
}

let timer: ReturnType<typeof setTimeout> | null = null;

function sweepAndReap(): void {
  collectOrphanAttachments().catch((error) => console.warn("[attachments] 回收没跑完", error));
  attachmentPorts().schedule.reapOrphanSlots();
}

export function scheduleOrphanSweep(): void {
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    if (undoStillOpen()) scheduleOrphanSweep();
    else sweepAndReap();
  }, ORPHAN_SWEEP_DELAY_MS);
}

function blobIdsDiffer(before: readonly AttachmentMeta[], after: readonly AttachmentMeta[]): boolean {
  return after.some((m, i) => m.blobId !== before[i]?.blobId);
}

/** Starts the collector in the main window (elsewhere it does nothing); answers its stop function. */
export function startOrphanCollector(): () => void {
  const label = shellInternals()?.label;
  if (label !== undefined && label !== "main") return () => {};
  let stopped = false;
  const { schedule } = attachmentPorts();
  let lastSchedule = schedule.snapshot();
  const unsubscribeSchedule = schedule.subscribe(() => {
    const now = schedule.snapshot();
    const shrank =
      now.events.length < lastSchedule.events.length ||
      now.todos.length < lastSchedule.todos.length ||
      now.trash.length < lastSchedule.trash.length;
    lastSchedule = now;
    if (shrank) scheduleOrphanSweep();
  });
  const unsubscribeAttachments = useAttachments.subscribe((state, previous) => {
    const before = previous.items;
    const after = state.items;
    if (after === before) return;
    if (after.length < before.length || (after.length === before.length && blobIdsDiffer(before, after)))
      scheduleOrphanSweep();
  });
  void useAttachments
    .getState()
    .hydrate()
    .then(() => {
      if (!stopped) sweepAndReap();
    });
  return () => {
    stopped = true;
    unsubscribeSchedule();
    unsubscribeAttachments();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
