// Registries shared by a schedule store and the reminder engine over it, and the default
// reminder lead: ids whose creation was undone, occurrences put back into their series.

export const DEFAULT_LEAD_MIN = 15;

export function createPlannerRegistries() {
  const forgotten = new Set<string>();
  const backAt = new Map<string, number>();
  let defaultLead: () => number = () => DEFAULT_LEAD_MIN;
  return {
    forgetId(id: string): void {
      forgotten.add(id);
    },
    rememberId(id: string): void {
      forgotten.delete(id);
    },
    /** The engine's `forgotten` test: ids whose creation was undone. */
    isForgotten: (id: string): boolean => forgotten.has(id),
    markOccurrenceBack(seriesId: string, day: string, at = Date.now()): void {
      backAt.set(occurrenceKey(seriesId, day), at);
    },
    /** The engine's `occurrenceBackAt`: when an occurrence was put back into its series. */
    occurrenceBackAt: (key: string): number | undefined => backAt.get(key),
    setDefaultLead(fn: () => number): void {
      defaultLead = fn;
    },
    defaultLeadMin(): number {
      const v = defaultLead();
      return Number.isFinite(v) ? v : DEFAULT_LEAD_MIN;
    },
  };
}

export type PlannerRegistries = ReturnType<typeof createPlannerRegistries>;

export function occurrenceKey(seriesId: string, day: string): string {
  return "ev:" + seriesId + ":" + day;
}

/** The page's registries (its schedule store's and reminder engine's). */
export const pageRegistries = createPlannerRegistries();

export const {
  forgetId,
  rememberId,
  isForgotten,
  markOccurrenceBack,
  occurrenceBackAt,
  setDefaultLead,
  defaultLeadMin,
} = pageRegistries;
