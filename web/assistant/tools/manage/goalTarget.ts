// Targets goal and habit: their extra fields, the goals' order, and listing them.
import { activeGoals, type Goal, type Habit } from "../../../planner/goals";
import { inZone } from "../formats";
import { change, cut40, fail, pageOf, str, type Call, type ManageAnswer } from "./kit";
import { moveInOrder } from "./ordering";

const cadenceText = (c?: Habit["cadence"]) => (!c ? "(没有)" : (c.per === "day" ? "每天 " : "每周 ") + c.times + " 次");

/** The first grapheme of the trimmed text. */
function firstGrapheme(text: string): string {
  const t = text.trim();
  if (!t) return "";
  const Seg = (Intl as unknown as { Segmenter?: new (l?: string, o?: object) => { segment(s: string): Iterable<{ segment: string }> } }).Segmenter;
  if (Seg) for (const s of new Seg(undefined, { granularity: "grapheme" }).segment(t)) return s.segment;
  return [...t][0];
}

export async function goalTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores } = call;
  const goals = stores.goals;
  if (!goals().hydrated) return fail("目标和习惯还没读完，请稍后再试");
  const isHabit = p.target === "habit";
  const kind = isHabit ? "habit" : "goal";
  const live = (): (Goal | Habit)[] => (isHabit ? goals().habits : goals().goals);
  const trash = (): (Goal | Habit)[] => (isHabit ? goals().habitTrash : goals().goalTrash);
  const id = str(p.id);

  if (p.action === "move") {
    if (isHabit) return fail("习惯没有手动排序");
    if (!id) return fail("要挪哪个目标?先查询拿到 id");
    const goal = goals().goals.find((g) => g.id === id);
    if (!goal) return fail("没找到那个目标 —— 什么都没动");
    const moved = moveInOrder(id, p, {
      list: () => activeGoals(goals().goals),
      reorder: (gid, beforeId) => goals().reorderGoal(gid, beforeId),
      setRanks: (ranks) => void goals().setGoalRanks(ranks),
      hidden: new Set(),
      absent: "只有「进行中」的目标能排序(已达成 / 收起的不在那一组)—— 什么都没动",
      unchanged: (n) => "它本来就在「进行中」的第 " + n + " 个 —— 没动",
    });
    if (!moved.ok) return moved;
    return call.saved(
      {
        ok: true,
        kind: "goal",
        action: "update",
        title: goal.title,
        data: goals().goals.find((g) => g.id === id),
        changes: [
          change(
            "在「进行中」里",
            "第 " + moved.from + " 个",
            "第 " + moved.to + " 个" + (moved.before !== undefined ? "(「" + moved.before + "」前面)" : ""),
          ),
        ],
        undo: { kind: "order", id, op: "patch", patch: { list: "goal", ranks: moved.prior } },
      },
      "goals",
    );
  }

  if (p.action === "query") {
    const all = [...live(), ...(p.includeTrash === true ? trash() : [])];
    if (id) {
      const record = all.find((r) => r.id === id);
      return { ok: true, kind, action: "query", title: record?.title ?? "没找到", data: record ?? null };
    }
    const page = pageOf(all, p);
    const inTrash = new Set(trash().map((r) => r.id));
    return {
      ok: true,
      kind,
      action: "query",
      title: isHabit ? "习惯" : "目标",
      data: page,
      items: page.items.map((r) => {
        const title = r.title + (inTrash.has(r.id) ? "(最近删除)" : r.archivedAt ? "(已收起)" : "");
        if (isHabit) return { id: r.id, title };
        const g = r as Goal;
        return {
          id: g.id,
          title,
          ...(g.targetAt ? { time: inZone(g.targetAt, stores.timeZone(), "manage.goal").format("MM-DD") } : {}),
          done: !!g.doneAt || (g.progress ?? 0) >= 100,
        };
      }),
    };
  }

  const record = id ? live().find((r) => r.id === id) : undefined;
  if (!record) return fail("没找到那一条目标或习惯");
  if (p.action !== "update") return fail("新建、删除、恢复和打卡请使用 goal 工具");
  if (p.archived === true)
    return fail(
      "「收起」在界面上还没有入口:收起之后它在目标 / 习惯页上都看不到了。不想再看到它的话可以删除(那一页的「最近删除」里能找回)",
    );

  const patch: Partial<Goal & Habit> = {};
  const old: Record<string, unknown> = {};
  const changes = [];
  const title = str(p.title);
  if (title !== undefined) patch.title = title.trim();
  const note = str(p.note);
  if (note !== undefined) patch.note = note;
  if (!isHabit && p.emoji !== undefined) {
    const emoji = firstGrapheme(String(p.emoji));
    if (!emoji) return fail("没认出要换成哪个 emoji");
    patch.emoji = emoji;
  }
  if (isHabit && (p.cadencePer !== undefined || p.cadenceTimes !== undefined)) {
    const cur = (record as Habit).cadence;
    const per = p.cadencePer === "day" || p.cadencePer === "week" ? p.cadencePer : cur.per;
    const times =
      typeof p.cadenceTimes === "number" ? p.cadenceTimes : per !== cur.per ? (per === "week" ? 3 : 1) : cur.times;
    if (per === "week" && !(Number.isInteger(times) && times >= 1 && times <= 6))
      return fail("每周次数须在 1–6 之间；每天都做请设为每天");
    if (per === "day" && !(Number.isInteger(times) && times >= 1 && times <= 20)) return fail("每天次数须在 1–20 之间");
    patch.cadence = { per, times };
  }
  const unarchive = p.archived === false && !!record.archivedAt;
  if (!Object.keys(patch).length && p.archived !== false)
    return fail(isHabit ? "没有指定要修改的习惯内容" : "没有指定要修改的目标内容");

  const r = record as Goal & Habit;
  if (patch.title !== undefined && patch.title !== r.title) changes.push(change("名字", r.title, patch.title));
  if (patch.note !== undefined && patch.note !== (r.note ?? "")) changes.push(change("备注", cut40(r.note), cut40(patch.note)));
  if (patch.emoji !== undefined && patch.emoji !== r.emoji) changes.push(change("图标", r.emoji ?? "(没有)", patch.emoji));
  if (patch.cadence && cadenceText(patch.cadence) !== cadenceText(r.cadence))
    changes.push(change("频率", cadenceText(r.cadence), cadenceText(patch.cadence)));
  if (unarchive) changes.push(change("状态", "已收起", "在列表里"));
  for (const k of Object.keys(patch)) old[k] = r[k as keyof typeof r];
  if (unarchive) old.archivedAt = r.archivedAt;

  if (isHabit) goals().updateHabit(r.id, patch);
  else goals().updateGoal(r.id, patch);
  if (unarchive) goals().archive(kind, r.id, false);
  return call.saved(
    {
      ok: true,
      kind,
      action: "update",
      title: patch.title ?? r.title,
      data: live().find((x) => x.id === r.id),
      changes,
      undo: { kind, id: r.id, op: "patch", patch: old },
    },
    "goals",
  );
}
