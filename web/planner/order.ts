/** Manual ranks first (ascending), ranked before unranked; undefined when neither has a rank. */
export function compareRanks(a: { manualRank?: number }, b: { manualRank?: number }): number | undefined {
  const ra = Number.isFinite(a.manualRank);
  const rb = Number.isFinite(b.manualRank);
  if (ra && rb) return a.manualRank! - b.manualRank!;
  if (ra) return -1;
  if (rb) return 1;
  return undefined;
}
