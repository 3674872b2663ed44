// The goal tool: lists, creates, changes, soft-deletes and restores goals and habits, and checks
// habits in within the 56-day window.
import type { AgentTool } from "../agent";
import type { GoalRow, HabitRow } from "../repo/goalsFocus";
import { toolCrashResult, toolError, toolOk, toolProtocolError, writeRefused, type ToolResult } from "./results";
import { goalParameters, TOOL_LABELS } from "./schemas";
import { checkTimeArgs } from "./timeChecks";
import { zoned, type ToolPorts } from "./toolPorts";

type Params = Record<string, unknown>;
type Kind = "goal" | "habit";

const UNREADABLE = "这会儿读不到目标和习惯的清单,没有动它 —— 稍后再试";
const KIND_NEEDED =
  "kind 要给:goal(目标,有终点)或 habit(习惯,反复做的事)。可以不给的只有这几种:checkIn / undoCheckIn(只对习惯)、update(只对目标)、remove 带了 id(按 id 查)、query(两样都列)";
const noun = (k: Kind) => (k === "goal" ? "目标" : "习惯");
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function goalLine(g: GoalRow): string {
  const done = !!g.doneAt;
  const lines = [
    "[id=" +
      g.id +
      "] " +
      g.title +
      " · 进度 " +
      (done ? 100 : (g.progress ?? 0)) +
      "%（手动） · " +
      (done ? "已达成" : "进行中"),
    "  期限：" + (g.targetAt || "未设置"),
    "  达成条件：" + (g.targetNote || "未设置"),
  ];
  if (g.note) lines.push("  备注：" + g.note);
  if (g.doneAt) lines.push("  达成时间：" + g.doneAt);
  return lines.join("\n");
}

export function goalTool(ports: ToolPorts): AgentTool {
  const repo = ports.repo as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
  const call = <T>(name: string, ...args: unknown[]) => repo[name](...args) as Promise<T>;
  const today = () => zoned(ports, ports.clock?.now() ?? Date.now(), "goal").format("YYYY-MM-DD");
  const lists = async () => {
    try {
      return { goals: await call<GoalRow[]>("listGoals"), habits: await call<HabitRow[]>("listHabits") };
    } catch {
      return undefined;
    }
  };

  async function query(kind: Kind | undefined): Promise<ToolResult> {
    const l = await lists();
    if (!l) return toolError(UNREADABLE, UNREADABLE);
    const goals = l.goals.length ? l.goals.map(goalLine).join("\n") : "一个目标都还没有";
    const habits = l.habits.length
      ? l.habits.map((h) => "[id=" + h.id + "] " + h.title).join("\n")
      : "一个习惯都还没有";
    if (!kind)
      return toolOk("目标:\n" + goals + "\n习惯:\n" + habits, {
        display: { kind: "goal", action: "query", title: "目标与习惯" },
      });
    return toolOk(kind === "goal" ? goals : habits, { display: { kind, action: "query", title: noun(kind) } });
  }

  async function create(p: Params, kind: Kind): Promise<ToolResult> {
    const title = str(p.title);
    if (!title) return toolProtocolError("缺少 title,建不了");
    if (kind === "goal") {
      const draft: Params = { title };
      for (const f of ["note", "targetAt", "targetNote", "emoji"]) if (str(p[f])) draft[f] = p[f];
      const outcome = await call<{ ok: boolean; row?: GoalRow }>("createGoal", draft);
      if (writeRefused(ports, "goal", "createGoal", outcome) || !outcome?.row)
        return toolError(
          "这个目标还没有终点,建不成。先问他:什么时候之前要做到(targetAt),或者什么算做到了(targetNote)—— 有一个就行,然后再调一次",
          "还差一样:这个目标到什么时候、或者怎样算做到了?",
        );
      const row = outcome.row;
      const lost = !!str(p.emoji) && !row.emoji;
      return toolOk(
        "记下了目标「" + title + "」" + (row.emoji ? ",图标 " + row.emoji : lost ? "(那个图标没认出来,没加上)" : ""),
        {
          id: row.id,
          display: {
            kind: "goal",
            action: "create",
            title,
            ...(row.emoji ? { chips: [{ icon: "note", text: "图标 " + row.emoji }] } : {}),
            ...(lost
              ? { notes: [{ tone: "info", text: "那个图标没认出来,没加上 —— 要加就换一个 emoji 再说一声" }] }
              : {}),
            undo: { kind: "goal", id: row.id, op: "remove" },
          },
        },
      );
    }
    const per = p.cadencePer === "week" ? "week" : "day";
    const times = p.cadenceTimes === undefined ? 1 : p.cadenceTimes;
    if (typeof times !== "number" || !Number.isInteger(times) || times < 1 || times > (per === "day" ? 20 : 6))
      return toolProtocolError("习惯频率超出范围：每天 1–20 次，每周 1–6 次");
    const outcome = await call<{ ok: boolean; row?: HabitRow }>("createHabit", {
      title,
      ...(str(p.note) ? { note: p.note } : {}),
      cadence: { per, times },
    });
    if (writeRefused(ports, "goal", "createHabit", outcome) || !outcome?.row)
      return toolError("这个习惯没建成,什么都没动", "没能建起来 —— 什么都没动");
    const emoji = !!str(p.emoji);
    return toolOk("记下了习惯「" + title + "」" + (emoji ? "(习惯没有图标这一格,那个 emoji 没用上)" : ""), {
      id: outcome.row.id,
      display: {
        kind: "habit",
        action: "create",
        title,
        ...(emoji ? { notes: [{ tone: "info", text: "习惯没有图标这一格,那个 emoji 没用上" }] } : {}),
        undo: { kind: "habit", id: outcome.row.id, op: "remove" },
      },
    });
  }

  async function update(p: Params): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要改的目标;先用 action=query 查");
    if (str(p.emoji))
      return toolProtocolError(
        "改图标用 manage(target=goal, action=update, emoji)—— 本工具的 update 不收 emoji;别的字段要改就去掉 emoji 再调一次",
      );
    const patch: Params = {};
    for (const f of ["title", "note", "targetAt", "targetNote", "progress"]) if (p[f] !== undefined) patch[f] = p[f];
    if (p.done === true) patch.doneAt = new Date(ports.clock?.now() ?? Date.now()).toISOString();
    if (p.done === false) patch.doneAt = undefined;
    const old = (await lists())?.goals.find((g) => g.id === id);
    const outcome = await call<{ ok: boolean; row?: GoalRow }>("updateGoal", id, patch);
    if (writeRefused(ports, "goal", "updateGoal", outcome))
      return toolError("找不到那个目标,什么都没改", "没找到那个目标 —— 什么都没动");
    const title = outcome?.row?.title ?? str(p.title) ?? old?.title ?? "";
    const undo: Params = {};
    if (old) for (const f of Object.keys(patch)) undo[f] = (old as unknown as Params)[f];
    return toolOk("改好了「" + title + "」", {
      id,
      display: {
        kind: "goal",
        action: "update",
        title,
        ...(old ? { undo: { kind: "goal", id, op: "patch", patch: undo } } : { undoable: false }),
      },
    });
  }

  async function removeOrRestore(p: Params, kind: Kind, action: "remove" | "restore"): Promise<ToolResult> {
    const id = str(p.id);
    if (!id)
      return toolProtocolError(
        action === "remove"
          ? "缺少 id,无法定位要删掉的那一条;先用 action=query 查"
          : "缺少 id,无法定位要捡回来的那一条;先用 action=query 查",
      );
    const outcome = await call<{ ok: boolean; row?: { title: string } }>(
      action === "remove" ? "removeGoalOrHabit" : "restoreGoalOrHabit",
      kind,
      id,
    );
    const n = noun(kind);
    if (writeRefused(ports, "goal", action, outcome) || !outcome?.row)
      return action === "remove"
        ? toolError("找不到那个" + n + ",什么都没动", "没找到那个" + n + " —— 什么都没动")
        : toolError("垃圾箱里没有这条" + n + ",什么都没动", "垃圾箱里没有它 —— 可能已经捡回来了,或者从没删过");
    const title = outcome.row.title;
    if (action === "remove")
      return toolOk("删掉了" + n + "「" + title + "」,在垃圾箱里", {
        id,
        display: { kind, action: "update", title, undoable: true, undo: { kind, id, op: "restore" } },
      });
    return toolOk("把" + n + "「" + title + "」捡回来了", {
      id,
      display: { kind, action: "update", title, undoable: false },
    });
  }

  async function checkIn(p: Params, undo: boolean): Promise<ToolResult> {
    const id = str(p.id);
    if (!id) return toolProtocolError("缺少 id,无法定位要打卡的习惯;先用 action=query 查");
    const day = str(p.day) || undefined;
    const now = today();
    const first = new Date(Date.parse(now + "T00:00:00Z") - 56 * 86_400_000).toISOString().slice(0, 10);
    if (!undo && day && day < first)
      return toolError(
        day + " 超出了可补的范围(最早 " + first + "),这一次没有记",
        "太久以前的补不了(最早 " + first + ")——「" + day + "」这一次没记上。要记的话,得在习惯页上手动改那一天。",
      );
    const outcome = await call<{ ok: boolean; row?: HabitRow; wrote?: string; undone?: string; day?: string }>(
      undo ? "undoCheckInHabit" : "checkInHabit",
      id,
      day ?? now,
    );
    if (writeRefused(ports, "goal", undo ? "undoCheckInHabit" : "checkInHabit", outcome) || !outcome?.row)
      return toolError("找不到那个习惯,什么都没动", "没找到那个习惯 —— 什么都没动");
    const title = outcome.row.title;
    const n = outcome.row.checkIns.length;
    const on = outcome.day ?? day ?? now;
    const verdict = undo ? outcome.undone : outcome.wrote;
    if (verdict === "not-found")
      throw new Error("goal:" + (undo ? "undoCheckIn" : "checkIn") + " 库里答了 ok 却说找不到这个习惯");
    const card = { kind: "habit" as const, action: "update", title };
    if (!undo) {
      if (verdict === "wrote")
        return toolOk("打上卡了,「" + title + "」一共打过 " + n + " 次", {
          id,
          display: { ...card, undo: { kind: "habit", id, op: "pull", patch: { day: on } } },
        });
      if (verdict === "future")
        return toolOk((day ?? "那天") + "还没到,记不了(最晚只能补到今天 " + now + ")——「" + title + "」这次没记上", {
          id,
          display: { ...card, undoable: false },
        });
      return toolOk("「" + title + "」这一期已经打满了,这次没有再加(一共 " + n + " 次)", {
        id,
        display: { ...card, undoable: false },
      });
    }
    if (verdict === "undone")
      return toolOk("撤掉了一次打卡,「" + title + "」还剩 " + n + " 次", {
        id,
        display: { ...card, undo: { kind: "habit", id, op: "push", patch: { day: on } } },
      });
    return toolOk((day ?? "今天") + "「" + title + "」本来就没有打卡,没有可撤的(一共还是 " + n + " 次)", {
      id,
      display: { ...card, undoable: false },
    });
  }

  async function run(p: Params): Promise<ToolResult> {
    const action = String(p.action ?? "");
    let kind = p.kind === "goal" || p.kind === "habit" ? (p.kind as Kind) : undefined;
    if (p.progress !== undefined) {
      if (action !== "update" || kind === "habit") return toolProtocolError("progress 只用于 update 目标");
      if (typeof p.progress !== "number" || !Number.isInteger(p.progress) || p.progress < 0 || p.progress > 100)
        return toolProtocolError("progress 必须是 0–100 的整数");
      if (typeof p.done === "boolean" && p.done !== (p.progress === 100))
        return toolProtocolError("done 与 progress 冲突，请只提供一个或保持一致");
    }
    if (str(p.targetAt) && (action === "create" || action === "update")) {
      const t = str(p.targetAt);
      const problem =
        t.length === 10
          ? checkTimeArgs([], [["targetAt", t]])
          : checkTimeArgs([["targetAt", t]], [], ports.clock?.timeZone());
      if (problem) return toolProtocolError(problem);
    }
    if (action === "checkIn" || action === "undoCheckIn") {
      if (kind === "goal") return toolProtocolError("打卡只对习惯,目标没有打卡这件事");
      return checkIn(p, action === "undoCheckIn");
    }
    if (action === "query") return query(kind);
    if (action === "update") {
      if (kind === "habit")
        return toolProtocolError("改习惯请调用 manage(target=habit, action=update)，本工具 update 只处理目标");
      if (!kind && str(p.id)) {
        const l = await lists();
        if (l?.habits.some((h) => h.id === p.id))
          return toolProtocolError("改习惯请调用 manage(target=habit, action=update)，本工具 update 只处理目标");
      }
      return update(p);
    }
    if (action === "remove" && !kind && str(p.id)) {
      const l = await lists();
      if (!l) return toolError(UNREADABLE, UNREADABLE);
      kind = l.goals.some((g) => g.id === p.id) ? "goal" : l.habits.some((h) => h.id === p.id) ? "habit" : undefined;
      if (!kind)
        return toolError(
          "没找到这一条(id 不对,或它已经被删掉了)—— 什么都没动",
          "没找到这一条(id 不对,或它已经被删掉了)—— 什么都没动",
        );
    }
    if (!kind) return toolProtocolError(KIND_NEEDED);
    if (action === "create") return create(p, kind);
    if (action === "remove" || action === "restore") return removeOrRestore(p, kind, action);
    return toolProtocolError(KIND_NEEDED);
  }

  return {
    name: "goal",
    label: TOOL_LABELS.goal,
    description: [
      "目标与习惯。**先 query 看现在有哪些**,再按查到的 id 改 —— id 别自己编。",
      "目标要有终点:targetAt(期限)或 targetNote(达成判定)**至少给一个**,否则建不成,我会让你接着问。",
      "目标进度由用户手动记录，关联待办仅作关联。用 update 的 progress 设置用户指定的百分比，不因完成待办自行调整进度。",
      "习惯用 checkIn 打卡(未来的日子打不了)。",
      "remove 是**软删**:进垃圾箱、回执卡上有撤销、也能再用 restore 捡回来 —— 所以别对用户说「删了就没了」。",
      "改习惯、收起请使用 manage 工具;从垃圾箱里**彻底清掉**这儿永远不会有 —— 清掉就找不回来。",
    ].join("\n"),
    parameters: goalParameters,
    async execute(_id, params) {
      try {
        return await run(params);
      } catch (e) {
        const kind: Kind =
          params.kind === "habit" || params.action === "checkIn" || params.action === "undoCheckIn" ? "habit" : "goal";
        const action = params.action === "query" ? "query" : params.action === "create" ? "create" : "update";
        return toolCrashResult(ports, "goal", noun(kind), e, { kind, action });
      }
    },
  };
}
