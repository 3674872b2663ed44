// The rule fallback parser: a short capture sentence with a clear time becomes a draft.
import { quickAddDraft } from "../../planner/quickAdd";
import type { Draft } from "../draft";

const QUESTION = /(?:[?？]|[吗呢吧么][。.!\s]*)$/u;
const CAPTURE = /(?:帮我|给我)?(?:记一下|记下|记个|记录|安排|新建|加一个|加个|添加|提醒我|别忘|定个)/u;
const squash = (s: string) => s.replace(/\s+/g, "");

export function ruleParse(text: string): { draft: Draft | null; error?: string } {
  const t = text.trim();
  if ([...t].length > 60 || QUESTION.test(t) || !CAPTURE.test(t)) return { draft: null };
  try {
    const draft = quickAddDraft(t) as Draft;
    if (!draft.title) return { draft: null };
    const guessed = draft.ambiguous ?? [];
    if (guessed.includes("startAt") || guessed.includes("dueAt")) return { draft: null };
    if (squash(draft.title) === squash(t)) return { draft: null };
    return { draft };
  } catch (error) {
    return { draft: null, error: error instanceof Error ? error.message : String(error) };
  }
}
