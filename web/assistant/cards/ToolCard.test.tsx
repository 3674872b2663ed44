process.env.TZ = "Asia/Shanghai";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { setPlannerPorts } from "../../planner/ports";
import { useSchedule } from "../../planner/scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import type { ScheduleEvent } from "../../planner/records";
import type { ToolCard as ToolMessage } from "../chat/types";
import { ToolCard } from "./ToolCard";

afterEach(cleanup);

const ev: ScheduleEvent = { id: "e1", title: "复诊", startAt: "2026-03-05T07:00:00.000Z", remindBeforeMin: 15, repeat: "none", activity: [] };

beforeEach(async () => {
  freshPlannerPorts();
  freshSchedule();
  const repo = new MemoryRepo();
  await repo.set("events", [ev]);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await useSchedule.getState().hydrate();
});

const done = (over: Partial<ToolMessage>): ToolMessage => ({ status: "done", name: "item", turnId: "t", ...over });

describe("receipt card", () => {
  it.each([
    [{ status: "running" as const }, "正在查看日程…"],
    [{ status: "interrupted" as const }, "这一轮已停止，已完成的修改保留"],
    [{ status: "failed" as const, error: "没找到那一条" }, "这条没做成 · 没找到那一条"],
    [{ status: "failed" as const }, "这条没做成 · 出错了,再说一次试试"],
  ])("%j reads %s", (over, text) => {
    render(<ToolCard data={done(over)} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("a rejected call says the data did not change, with the user message or the fallback", () => {
    render(<ToolCard data={done({ status: "protocol", name: "item" })} />);
    expect(screen.getByText("这次调用没被接受(item)——你的数据没有变化")).toBeTruthy();
    expect(screen.getByText("给出的条件没对上,这一次没有执行。")).toBeTruthy();
  });

  it("an update opens to its changes, provenance marks and time-zone hint", () => {
    render(
      <ToolCard
        open
        args={false}
        data={done({
          args: { action: "update", dueAt: "2026-09-05T15:00:00+09:00" },
          display: {
            kind: "todo", action: "update", title: "回邮件", dueFrom: "unverified", priorityFrom: "unverified",
            changes: [{ field: "截止", from: "9月4日 18:00", to: "9月5日 14:00" }],
            undo: { kind: "todo", id: "x", op: "patch", patch: {} },
          },
        })}
      />,
    );
    expect(screen.getByText("已更新待办")).toBeTruthy();
    expect(screen.getByText("改了 1 处")).toBeTruthy();
    expect(screen.getByText("原文按 UTC+9:9月5日 15:00")).toBeTruthy();
    expect(screen.getByText("时间:没核过 —— 没有你的原话可对")).toBeTruthy();
    expect(screen.getByText("优先级:没核过 —— 这一轮没听见你说")).toBeTruthy();
    expect(screen.getByRole("button", { name: "撤销" })).toBeTruthy();
  });

  it("the alternative chooser moves the event to another option and then closes", () => {
    render(
      <ToolCard
        open
        data={done({
          display: {
            kind: "event", action: "create", title: "复诊",
            alternatives: {
              field: "startAt", why: "那段时间有别的安排",
              options: [
                { label: "15:00", startAt: "2026-03-05T07:00:00.000Z" },
                { label: "17:00", startAt: "2026-03-05T09:00:00.000Z", endAt: "2026-03-05T10:00:00.000Z" },
              ],
            },
            undo: { kind: "event", id: "e1", op: "remove" },
          },
        })}
      />,
    );
    expect(screen.getByText("那段时间有别的安排")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "17:00" }));
    expect(useSchedule.getState().events[0]).toMatchObject({ startAt: "2026-03-05T09:00:00.000Z", endAt: "2026-03-05T10:00:00.000Z" });
    expect(screen.queryByText("那段时间有别的安排")).toBeNull();
  });

  it("a query is a list card; an empty one says so", () => {
    render(<ToolCard args={false} data={done({ display: { kind: "todo", action: "query", title: "今天", items: [] } })} />);
    expect(screen.getByText("这个范围里还没有安排")).toBeTruthy();
  });
});
