// Manual ordering of to-dos within their bucket and goals among the active ones.
import { fail, str, type ManageFailure, type Params } from "./kit";

interface Ranked {
  id: string;
  title: string;
  manualRank?: number;
}

export interface OrderGroup {
  /** The members in their current order. */
  list(): Ranked[];
  /** Moves `id` before `beforeId`, or to the end. */
  reorder(id: string, beforeId?: string): void;
  /** Writes the given ranks back. */
  setRanks(ranks: { id: string; manualRank?: number }[]): void;
  hidden: ReadonlySet<string>;
  absent: string;
  /** The "already there" failure for a 1-based position. */
  unchanged(position: number): string;
}

export interface OrderMove {
  ok: true;
  from: number;
  to: number;
  before?: string;
  prior: { id: string; manualRank?: number }[];
}

const NOT_IN_GROUP = "要挪到哪一条前面?那一条不在同一组里(先查询)—— 什么都没动";
const NO_PLACE = "挪到哪儿?给 beforeId(挪到那一条前面)或 position=top / bottom";

export function moveInOrder(id: string, p: Params, group: OrderGroup): OrderMove | ManageFailure {
  const list = group.list();
  const from = list.findIndex((m) => m.id === id);
  if (from < 0) return fail(group.absent);
  const others = list.filter((m) => m.id !== id);
  let beforeId: string | undefined;
  const wanted = str(p.beforeId);
  if (wanted !== undefined) {
    if (!others.some((m) => m.id === wanted) || group.hidden.has(wanted)) return fail(NOT_IN_GROUP);
    beforeId = wanted;
  } else if (p.position === "top") beforeId = others[0]?.id;
  else if (p.position !== "bottom") return fail(NO_PLACE);
  const prior = list.map((m) => ({ id: m.id, manualRank: m.manualRank }));
  group.reorder(id, beforeId);
  const to = group.list().findIndex((m) => m.id === id);
  if (to === from) {
    group.setRanks(prior);
    return fail(group.unchanged(from + 1));
  }
  const before = beforeId ? others.find((m) => m.id === beforeId)?.title : undefined;
  return { ok: true, from: from + 1, to: to + 1, ...(before !== undefined ? { before } : {}), prior };
}
