// Earlier chat messages offered as suggestions while the user types: candidates, scoring, ranking.

export const HISTORY_LIMIT = 5;
export const HISTORY_MIN_CHARS = 2;

export interface HistoryMessage {
  role: string;
  text: string;
}

/** The user's messages of all sessions (each given oldest first), newest first per session, each text once. */
export function historyCandidates(sessions: readonly (readonly HistoryMessage[])[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const messages of sessions) {
    for (let i = messages.length - 1; i >= 0; i--) {
      const m = messages[i];
      if (m.role !== "user") continue;
      const text = m.text.trim();
      if ([...text].length < HISTORY_MIN_CHARS || seen.has(text)) continue;
      seen.add(text);
      out.push(text);
    }
  }
  return out;
}

export interface HistoryMatch {
  score: number;
  /** Positions (UTF-16 indices) of the matched characters, for marking. */
  marks: number[];
}

/** Case-insensitive score of a candidate for a draft; null when it does not match. */
export function historyScore(draft: string, candidate: string): HistoryMatch | null {
  const d = draft.toLowerCase();
  const c = candidate.toLowerCase();
  if (!d) return null;
  const lengthCost = Math.min(candidate.length, 100);
  const i = c.indexOf(d);
  if (i >= 0) {
    return { score: 1000 - 2 * i - lengthCost / 10, marks: Array.from({ length: d.length }, (_, k) => i + k) };
  }
  let score = 0;
  let run = 0;
  let prev = -2;
  let from = 0;
  const marks: number[] = [];
  for (const ch of d) {
    const at = c.indexOf(ch, from);
    if (at < 0) return null;
    if (at === prev + ch.length) {
      run++;
      score += 2 + run;
    } else {
      run = 0;
      score += 1;
    }
    if (at === 0) score += 3;
    for (let k = 0; k < ch.length; k++) marks.push(at + k);
    prev = at;
    from = at + ch.length;
  }
  return { score: score - lengthCost / 20, marks };
}

export interface RankedSuggestion extends HistoryMatch {
  text: string;
}

/** The best matches for a draft, highest score first; none below the minimum length. */
export function rankHistory(draft: string, candidates: readonly string[], limit = HISTORY_LIMIT): RankedSuggestion[] {
  const d = draft.trim();
  if ([...d].length < HISTORY_MIN_CHARS) return [];
  const out: RankedSuggestion[] = [];
  for (const text of candidates) {
    if (text === d) continue;
    const m = historyScore(d, text);
    if (m) out.push({ text, ...m });
  }
  return out.sort((a, b) => b.score - a.score).slice(0, limit);
}
