// Deep copies of events the assistant deleted, so that the deletion can be undone exactly.
import type { ScheduleEvent } from "../../planner/records";

export const SNAPSHOT_LIMIT = 50;

export function createSnapshotCache(limit = SNAPSHOT_LIMIT) {
  const copies = new Map<string, ScheduleEvent>();
  return {
    store(event: ScheduleEvent): void {
      copies.delete(event.id);
      copies.set(event.id, structuredClone(event));
      while (copies.size > limit) copies.delete(copies.keys().next().value as string);
    },
    take(id: string): ScheduleEvent | undefined {
      const copy = copies.get(id);
      copies.delete(id);
      return copy;
    },
    takeMovedFrom(seriesId: string): ScheduleEvent[] {
      const out: ScheduleEvent[] = [];
      for (const [id, copy] of copies) {
        if (copy.movedFrom?.seriesId !== seriesId) continue;
        out.push(copy);
        copies.delete(id);
      }
      return out;
    },
    size: () => copies.size,
  };
}

export type SnapshotCache = ReturnType<typeof createSnapshotCache>;
export const eventSnapshots = createSnapshotCache();
