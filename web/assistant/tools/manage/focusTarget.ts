// Target focus: the running session, breaks, the mini window and the day's records.
import { breakMs, focusDurationMs, type FocusRecord, type FocusSession } from "../../../focus/focusRules";
import { privateIds } from "../../repo/privacyScope";
import { inZone } from "../formats";
import { isRealDay } from "../timeChecks";
import { change, fail, str, type Call, type ManageAnswer, type ManageReceipt } from "./kit";

const PRIVATE_TODO = "(一条隐私模式里建的待办)";

export async function focusTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores, seesPrivate } = call;
  const focus = stores.focus;
  if (!focus().hydrated) return fail("专注状态还没读完，请稍后再试");
  const schedule = stores.schedule();
  const hidden = seesPrivate ? new Set<string>() : privateIds(schedule);
  const zoned = (t: string | number) => inZone(t, stores.timeZone(), "manage.focus");
  const todoTitle = (id: string) => schedule.todos.find((t) => t.id === id)?.title;

  const suffix = (todoId?: string) => {
    if (!todoId) return "";
    if (hidden.has(todoId)) return " · 为一条隐私模式里建的待办";
    const title = todoTitle(todoId);
    return title === undefined ? "" : " · 为「" + title + "」";
  };
  const runningLine = (s: FocusSession) =>
    (s.mode === "pomodoro" && s.plannedMs ? "番茄 " + Math.round(s.plannedMs / 60_000) + " 分钟" : "正计时") +
    (s.pausedAt != null ? " · 暂停中" : "") +
    suffix(s.todoId);
  const recordLine = (r: FocusRecord) =>
    zoned(r.startAt).format("HH:mm") +
    "–" +
    zoned(r.endAt).format("HH:mm") +
    " · " +
    Math.floor(focusDurationMs(r) / 60_000) +
    " 分" +
    suffix(r.todoId);
  const linkShown = (id?: string) =>
    !id ? "(没关联)" : hidden.has(id) ? PRIVATE_TODO : (todoTitle(id) ?? "(没关联)");

  const snapshot = () => {
    const s = focus();
    const active = s.active
      ? (() => {
          const copy = { ...s.active };
          if (copy.todoId && hidden.has(copy.todoId)) delete copy.todoId;
          return copy;
        })()
      : null;
    return {
      active,
      breakAt: s.breakAt,
      ...(s.breakAt != null ? { breakMin: breakMs(s.breakLong) / 60_000 } : {}),
    };
  };
  const subNow = () => {
    const a = focus().active;
    return a ? runningLine(a) : undefined;
  };
  const receipt = (action: string, title: string, extra: Partial<ManageReceipt> = {}): ManageReceipt => {
    const sub = subNow();
    return { ok: true, kind: "focus", action, title, data: snapshot(), ...(sub ? { sub } : {}), ...extra };
  };
  const done = (r: ManageReceipt) => call.saved(r, "focus");
  const liveTodo = (id: string) => schedule.todos.some((t) => t.id === id) && !hidden.has(id);
  const todoId = str(p.todoId);

  if (p.view !== undefined) {
    if (p.view !== "mini" || p.action !== "update") return fail("小窗只能这样开:action=update、view=mini");
    if (p.todoId !== undefined) return fail("一次只做一件:换关联的待办和收成小窗分两步");
    if (!stores.capabilities().mini || !stores.openFocusMini) return fail("这台设备上没有专注小窗(只有电脑版有)");
    await stores.openFocusMini();
    const s = focus();
    return receipt("update", s.active || s.breakAt != null ? "专注收成小窗了" : "专注小窗开了", {
      notes: [{ tone: "info", text: "要回到这里,点小窗上的「打开主窗」" }],
    });
  }

  if (p.action === "query") {
    const day = str(p.day) ?? zoned(stores.now()).format("YYYY-MM-DD");
    if (!isRealDay(day)) return fail("请指定有效的日历日期");
    const records = focus()
      .records.filter((r) => zoned(r.startAt).format("YYYY-MM-DD") === day)
      .sort((a, b) => Date.parse(a.startAt) - Date.parse(b.startAt));
    const s = focus();
    const title = s.active
      ? "当前专注"
      : s.breakAt != null
        ? s.breakLong
          ? "正在长休息"
          : "正在休息"
        : "当前没有专注计时";
    const rows = records.map((r) => ({ id: r.id, line: recordLine(r), endedBy: r.endedBy, mode: r.mode }));
    const sub = subNow();
    return {
      ok: true,
      kind: "focus",
      action: "query",
      title,
      data: { snapshot: snapshot(), day, records: rows },
      items: rows.map((r) => ({ id: r.id, kind: "focus", title: r.line })),
      ...(sub ? { sub } : {}),
    };
  }

  if (todoId && !liveTodo(todoId)) return fail("没找到要关联的待办");

  switch (p.action) {
    case "start": {
      const mode = p.mode === "stopwatch" ? "stopwatch" : "pomodoro";
      if (p.plannedMin !== undefined) {
        if (mode === "stopwatch") return fail("正计时不设时长");
        const m = p.plannedMin;
        if (typeof m !== "number" || !Number.isInteger(m) || m < 5 || m > 180) return fail("番茄钟时长须在 5–180 分钟之间");
      }
      const plannedMin = mode === "pomodoro" ? ((p.plannedMin as number | undefined) ?? 25) : undefined;
      if (focus().active) return fail("已经有一段专注在运行，请先结束它");
      const started = focus().start({
        mode,
        ...(plannedMin ? { plannedMin } : {}),
        ...(todoId ? { todoId } : {}),
        byUser: true,
      });
      if (!started) return fail("已经有一段专注在运行，请先结束它");
      return done(receipt("create", "专注开始了"));
    }
    case "pause":
      if (!focus().pause()) return fail("当前没有正在运行的专注，或它已经暂停");
      return done(receipt("update", "专注暂停了"));
    case "resume":
      if (!focus().resume()) return fail("当前没有暂停中的专注");
      return done(receipt("update", "专注继续了"));
    case "stop": {
      if (!focus().active) return fail("当前没有可结束的专注");
      const ended = focus().stop();
      const kept = !!ended && ended.recorded;
      return done(
        receipt("complete", "专注结束了", {
          notes: [
            kept
              ? { tone: "good", text: "实际时长已经记进专注账里" }
              : { tone: "info", text: "不足一分钟,没有计入记录" },
          ],
        }),
      );
    }
    case "abandon": {
      const session = focus().active;
      if (!session) return fail("当前没有可放弃的专注");
      const at = stores.now();
      focus().abandon(undefined, { silent: true });
      return done(
        receipt("delete", "这段专注放弃了", {
          notes: [
            {
              tone: "info",
              text:
                "这一段没记进专注账 —— 反悔了点这张卡上的撤销," +
                (session.mode === "stopwatch" ? "记回去" : "按提前结束记回去"),
            },
          ],
          undo: { kind: "focus", id: "abandon:" + session.startAt, op: "recreate", patch: { active: session, at } },
        }),
      );
    }
    case "delete": {
      const id = str(p.id);
      if (!id) return fail("要删哪一段专注记录?先 query 拿到记录 id");
      const record = focus().records.find((r) => r.id === id);
      if (!record) return fail("没找到那段专注记录 —— 什么都没删");
      const line = recordLine(record);
      focus().remove(id, { silent: true });
      return done({
        ok: true,
        kind: "focus",
        action: "delete",
        title: "删掉了一段专注记录",
        data: { id },
        sub: line,
        notes: [{ tone: "info", text: "专注记录没有垃圾箱 —— 反悔了点这张卡上的撤销,原样放回" }],
        undo: { kind: "focus", id, op: "recreate", patch: { record } },
      });
    }
    case "skipBreak":
      if (focus().breakAt == null) return fail("当前不在休息中");
      focus().skipBreak({ silent: true });
      return done(receipt("update", "休息结束了"));
    case "update": {
      if (p.todoId === undefined) break;
      const s = focus().active;
      if (!s) return fail("当前没有正在进行的专注");
      const before = s.todoId;
      focus().linkTodo(todoId || null);
      return done(
        receipt("update", todoId ? "专注换了关联的待办" : "专注不再关联待办", {
          changes: [change("关联待办", linkShown(before), linkShown(todoId || undefined))],
        }),
      );
    }
  }
  return fail("不支持这项专注操作");
}
