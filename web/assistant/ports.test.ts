import { describe, expect, it, vi } from "vitest";
import { turnPorts, type AssistantPorts } from "./ports";

function basePorts(over: Partial<AssistantPorts> = {}): AssistantPorts {
  return {
    net: { online: () => true, fetch: vi.fn() },
    accountState: { privacyMode: () => false, hasAccount: () => true },
    ...over,
  };
}

describe("turnPorts", () => {
  it("lets repository calls through until the turn is stopped, then throws", async () => {
    const createTodo = vi.fn(async (d: unknown) => ({ ok: true, row: d }));
    const controller = new AbortController();
    const view = turnPorts(basePorts({ repo: { createTodo } }), controller.signal, () => "原话");
    const repo = view.repo as unknown as { createTodo(d: unknown): Promise<unknown> };
    await expect(repo.createTodo({ title: "a" })).resolves.toEqual({ ok: true, row: { title: "a" } });
    controller.abort();
    await expect(repo.createTodo({ title: "b" })).rejects.toThrow("Operation aborted");
    expect(createTodo).toHaveBeenCalledTimes(1);
    expect(view.turn.text()).toBe("原话");
  });

  it("resolves a pending confirmation and question as declined when the turn stops", async () => {
    const never = new Promise<never>(() => {});
    const controller = new AbortController();
    const view = turnPorts(
      basePorts({ confirm: { request: () => never }, ask: { request: () => never } }),
      controller.signal,
      () => undefined,
    );
    const confirm = view.confirm!.request({ kind: "memory", title: "x" });
    const ask = view.ask!.request("哪个?", [], false);
    controller.abort();
    await expect(confirm).resolves.toEqual({ accepted: false, reason: "stopped" });
    await expect(ask).resolves.toEqual({ answered: false });
    await expect(view.confirm!.request({ kind: "memory", title: "y" })).resolves.toEqual({
      accepted: false,
      reason: "stopped",
    });
  });

  it("hands the turn's signal to manage unless one is given", async () => {
    const manage = vi.fn(async () => "ok");
    const controller = new AbortController();
    const own = new AbortController().signal;
    const view = turnPorts(basePorts({ manage }), controller.signal, () => undefined);
    await view.manage!({ target: "item" });
    await view.manage!({ target: "tag" }, own);
    expect(manage.mock.calls.map((c) => (c as unknown[])[1])).toEqual([controller.signal, own]);
    controller.abort();
    await expect(view.manage!({ target: "item" })).rejects.toThrow("Operation aborted");
  });
});
