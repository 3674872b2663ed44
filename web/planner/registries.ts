// Per-page registries shared with the reminder engine, and the default reminder lead.

const forgotten = new Set<string>();
const backAt = new Map<string, number>();

export function forgetId(id: string): void {
  forgotten.add(id);
}
export function rememberId(id: string): void {
  forgotten.delete(id);
}
/** The engine's `forgotten` test: ids whose creation was undone. */
export function isForgotten(id: string): boolean {
  return forgotten.has(id);
}

export function occurrenceKey(seriesId: string, day: string): string {
  return "ev:" + seriesId + ":" + day;
}
export function markOccurrenceBack(seriesId: string, day: string, at = Date.now()): void {
  backAt.set(occurrenceKey(seriesId, day), at);
}
/** The engine's `occurrenceBackAt`: when an occurrence was put back into its series. */
export function occurrenceBackAt(key: string): number | undefined {
  return backAt.get(key);
}

let defaultLead: () => number = () => 15;
export function setDefaultLead(fn: () => number): void {
  defaultLead = fn;
}
export function defaultLeadMin(): number {
  const v = defaultLead();
  return Number.isFinite(v) ? v : 15;
}

export function resetRegistries(): void {
  forgotten.clear();
  backAt.clear();
  defaultLead = () => 15;
}
