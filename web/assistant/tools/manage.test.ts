// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TurnPorts } from "../ports";
import { buildTools } from "./index";
import { manageTool } from "./manage";
import type { ToolPorts } from "./toolPorts";
import type { ToolResult } from "./results";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const failures: string[] = [];
function portsWith(manage?: TurnPorts["manage"]): ToolPorts {
  return {
    net: { online: () => true, fetch },
    accountState: { privacyMode: () => false, hasAccount: () => true },
    turn: { text: () => "" },
    telemetry: { toolFailure: (place) => void failures.push(place), staleWrite() {}, schemaReject() {} },
    ...(manage ? { manage } : {}),
  } as ToolPorts;
}

const run = (ports: ToolPorts, params: Record<string, unknown>, signal = new AbortController().signal) =>
  manageTool(ports).execute("m1", params, signal) as Promise<ToolResult>;

describe("the manage tool", () => {
  it("joins the tool list last, only with a manage port", () => {
    const names = buildTools(portsWith(async () => ({ ok: false, message: "x" }))).map((t) => t.name);
    expect(names).toEqual(["item", "slot", "reminder", "memory", "goal", "ask", "focus", "manage"]);
    expect(buildTools(portsWith()).map((t) => t.name)).not.toContain("manage");
  });

  it("answers a stopped call and a missing port without calling the port", async () => {
    const manage = vi.fn(async () => ({ ok: true }));
    const stopped = new AbortController();
    stopped.abort();
    const a = await run(portsWith(manage), { target: "focus", action: "stop" }, stopped.signal);
    expect(a.content[0].text).toBe("用户已停止，这次没有执行");
    expect(a.details).toEqual({ error: true, userMessage: "已停止" });
    const b = await run(portsWith(), { target: "focus", action: "stop" });
    expect(b.content[0].text).toBe("当前客户端没有接入 manage，请升级客户端");
    expect(b.details).toEqual({ error: true, userMessage: "当前版本还不支持这项操作" });
    expect(manage).not.toHaveBeenCalled();
  });

  it("passes asked as false for a query and turns the receipt into a card with its undo", async () => {
    const manage = vi.fn(async (params: Record<string, unknown>) => {
      if (params.action === "query")
        return { ok: true, kind: "tag", action: "query", title: "标签", data: { items: ["家"] }, items: [{ id: "家", title: "家" }] };
      return {
        ok: true,
        kind: "conversation",
        action: "create",
        title: "新的对话",
        data: { id: "s9" },
        undo: { kind: "conversation", id: "s9", op: "trash" },
      };
    });
    const ports = portsWith(manage);
    const query = await run(ports, { target: "tag", action: "query" });
    expect(manage.mock.calls[0][0]).toEqual({ target: "tag", action: "query", asked: false });
    expect(JSON.parse(query.content[0].text)).toEqual({ message: "标签", data: { items: ["家"] } });
    expect(query.details.display).toEqual({
      kind: "tag",
      action: "query",
      title: "标签",
      asked: false,
      items: [{ id: "家", title: "家" }],
      undoable: false,
    });
    const created = await run(ports, { target: "conversation", action: "create" });
    expect(created.details.id).toBe("s9");
    expect(created.details.display).toMatchObject({
      kind: "conversation",
      action: "create",
      undoable: true,
      undo: { kind: "conversation", id: "s9", op: "trash" },
    });
    expect(created.details.display).not.toHaveProperty("asked");
  });

  it("hands a failure to the user and the model alike, and a throw to the crash card", async () => {
    const refused = await run(portsWith(async () => ({ ok: false, message: "没找到那段会话" })), {
      target: "conversation",
      action: "delete",
      id: "x",
    });
    expect(refused.content[0].text).toBe("没找到那段会话");
    expect(refused.details).toEqual({ error: true, userMessage: "没找到那段会话" });
    const crashed = await run(
      portsWith(async () => {
        throw new TypeError("boom");
      }),
      { target: "tag", action: "query" },
    );
    expect(crashed.content[0].text).toBe("应用操作失败:boom");
    expect(crashed.details.display).toMatchObject({ kind: "settings", action: "query", undoable: false });
    expect(failures).toContain("manage:crash");
  });
});
