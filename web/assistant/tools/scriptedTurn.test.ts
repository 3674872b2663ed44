// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { useSchedule } from "../../planner/scheduleStore";
import { ACCOUNT, assistantKit } from "../turn/testKit";
import { useApp } from "../../data/prefs";
import { buildTools } from "./index";
import { createManageExecutor } from "./manage/executor";
import { manageKit } from "./manage/testKit";

let fake: CloudFake;

beforeAll(async () => {
  fake = await startCloudFake();
  fake.addAccount(ACCOUNT);
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.state.requests.length = 0;
  fake.state.chatScript.length = 0;
  fake.state.taskScripts = undefined;
  fake.scriptTask("T4_MEMORY");
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

/** Tomorrow at 15:00 local time, with the local offset written out. */
function tomorrowAt15(): string {
  const d = new Date(Date.now() + 86_400_000);
  d.setHours(15, 0, 0, 0);
  const off = -d.getTimezoneOffset();
  const pad = (n: number) => String(Math.abs(n)).padStart(2, "0");
  const local = new Date(d.getTime() + off * 60_000).toISOString().slice(0, 19);
  return local + (off >= 0 ? "+" : "-") + pad(Math.floor(Math.abs(off) / 60)) + ":" + pad(Math.abs(off) % 60);
}

describe("a scripted turn with the real tool list", () => {
  const cases = [
    { name: "over the cloud", private: false, title: "牙医 QX-7" },
    { name: "in a private session on the local model", private: true, title: "牙医 PV-3" },
  ];
  for (const c of cases)
    it("creates an event " + c.name + " with the chat source and an undo that removes it", async () => {
      const kit = await assistantKit(fake, { config: { buildTools } });
      kit.prefs.privacyMode = c.private;
      const startAt = tomorrowAt15();
      fake.script(
        {
          toolCalls: [
            { id: "e1", name: "item", arguments: { action: "create", kind: "event", title: c.title, startAt } },
          ],
        },
        { text: "记下了,明天下午三点看牙。" },
      );
      await kit.chat.getState().send("明天下午三点去看" + c.title + ",帮我记一下");
      const event = useSchedule.getState().events.find((e) => e.title === c.title)!;
      expect(event.source).toMatchObject({
        kind: "chat",
        text: "明天下午三点去看" + c.title + ",帮我记一下",
        sessionId: kit.active().id,
      });
      expect(event.source?.private).toBe(c.private ? true : undefined);
      const receipt = kit.active().messages.find((m) => m.tool?.callId === "e1")!.tool!;
      expect(receipt.status).toBe("done");
      expect(receipt.display).toMatchObject({ kind: "event", action: "create", title: c.title });
      expect(receipt.display!.undo).toEqual({ kind: "event", id: event.id, op: "remove" });
      const cloudText = JSON.stringify(fake.requestsTo("/v1/ai/chat").map((r) => r.body));
      const localCalls = fake.requestsTo("/v1/chat/completions").length;
      if (c.private) {
        expect(cloudText).not.toContain(c.title);
        const companion = fake.requestsTo("/v1/ai/chat").filter((r) => r.headers["x-nysk-task"] === "T1_COMPANION");
        expect(companion).toHaveLength(0);
        expect(localCalls).toBe(2);
      } else {
        const toolMessage = fake
          .requestsTo("/v1/ai/chat")
          .flatMap((r) => r.body.messages)
          .find((m: { role: string }) => m.role === "tool");
        expect(toolMessage.content).toContain("已创建日程「" + c.title + "」");
        expect(localCalls).toBe(0);
      }
      // The card's undo descriptor, carried out through the session's repository.
      const undo = receipt.display!.undo!;
      // A private record is seen only from a private view of the session.
      const id = kit.active().id;
      kit.ports.setTurn(id, { text: "撤销", sessionId: id, sessionTitle: kit.active().title, private: c.private });
      const answer = await kit.ports.portsFor(id).repo.deleteEvent(undo.id);
      kit.ports.clearTurn(id);
      expect(answer.ok).toBe(true);
      expect(useSchedule.getState().events.some((e) => e.id === event.id)).toBe(false);
    });
});

describe("a scripted turn that calls manage", () => {
  it("creates a conversation and changes a setting through the real stores, and a refusal reaches the model", async () => {
    const stores = (await manageKit()).stores;
    const kit = await assistantKit(fake, {
      config: {
        buildTools,
        manage: (chat) =>
          createManageExecutor({ ...stores, chat, save: { ...stores.save, chat: () => chat().flushChat() } }),
      },
    });
    fake.script(
      {
        toolCalls: [
          { id: "m1", name: "manage", arguments: { target: "conversation", action: "create", title: "读书会 RK-2" } },
          { id: "m2", name: "manage", arguments: { target: "settings", action: "update", key: "nickname", value: "阿禾" } },
          { id: "m3", name: "manage", arguments: { target: "settings", action: "update", key: "privacyMode", value: false } },
        ],
      },
      { text: "建好了,也改了称呼。隐私模式得你自己在设置里切。" },
    );
    await kit.chat.getState().send("开个新会话叫读书会,以后叫我阿禾,再把隐私模式关了");
    const created = kit.chat.getState().sessions.find((s) => s.title === "读书会 RK-2")!;
    expect(created).toBeDefined();
    expect(kit.chat.getState().activeId).not.toBe(created.id);
    expect(useApp.getState().nickname).toBe("阿禾");
    const tools = kit.active().messages.filter((m) => m.tool).map((m) => m.tool!);
    expect(tools.find((t) => t.callId === "m1")!.display).toMatchObject({
      kind: "conversation",
      action: "create",
      undo: { kind: "conversation", id: created.id, op: "trash" },
    });
    expect(tools.find((t) => t.callId === "m2")!.display).toMatchObject({
      kind: "settings",
      changes: [{ field: "称呼", from: "(空)", to: "阿禾" }],
    });
    expect(tools.find((t) => t.callId === "m3")!.status).toBe("failed");
    const toolTexts = fake
      .requestsTo("/v1/ai/chat")
      .flatMap((r) => r.body.messages)
      .filter((m: { role: string }) => m.role === "tool")
      .map((m: { content: string }) => m.content);
    expect(JSON.parse(toolTexts[0])).toMatchObject({ message: "读书会 RK-2", data: { id: created.id } });
    expect(toolTexts).toContain("这项设置不能在对话中修改，请先查询可修改的设置");
  });
});
