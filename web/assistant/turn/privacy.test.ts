// @vitest-environment node
// Nothing private reaches a cloud request: private turns stay local, and what they created is
// withheld from ordinary turns except as a count and times.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { useSchedule } from "../../planner/scheduleStore";
import { privateNote } from "../context";
import { ACCOUNT, assistantKit, until } from "./testKit";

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
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

const cloud = () => fake.requestsTo("/v1/ai/chat");
const local = () => fake.requestsTo("/v1/chat/completions");

describe("privacy", () => {
  it("keeps a private turn and everything it made out of every cloud request", async () => {
    const kit = await assistantKit(fake);
    const tomorrow = new Date(Date.now() + 86_400_000);
    tomorrow.setHours(9, 30, 0, 0);

    kit.prefs.privacyMode = true;
    fake.script(
      {
        toolCalls: [
          {
            id: "p1",
            name: "item",
            arguments: { action: "create", title: "体检 ZX-93", startAt: tomorrow.toISOString() },
          },
        ],
      },
      { text: "好,明早九点半的体检记下了,这一条只留在本机。" },
    );
    await kit.chat.getState().send("明天早上九点半去医院做体检 ZX-93,帮我记一下");
    const item = useSchedule.getState().events.find((e) => e.title === "体检 ZX-93")!;
    expect(item.source?.private).toBe(true);
    expect(local()).toHaveLength(2);
    expect(cloud()).toHaveLength(0);

    kit.prefs.privacyMode = false;
    fake.scriptTask("T4_MEMORY");
    fake.script(
      { toolCalls: [{ id: "q1", name: "item", arguments: { action: "query" } }] },
      { text: "明天只有一条我看不到内容的安排。" },
    );
    await kit.chat.getState().send("我明天都有些什么安排?给我列一下吧,谢谢");
    // the turn's two calls, then its own extraction and titling; a private turn started neither
    await until(() => cloud().length >= 4);
    const companion = cloud().filter((r) => r.headers["x-nysk-task"] === "T1_COMPANION");
    expect(companion).toHaveLength(2);
    const memory = cloud().filter((r) => r.headers["x-nysk-task"] === "T4_MEMORY");
    expect(memory).toHaveLength(2);
    for (const r of memory) expect(r.body.messages[0].content).toContain("我明天都有些什么安排");
    expect(local()).toHaveLength(2);
    for (const request of cloud()) {
      const text = JSON.stringify(request.body);
      expect(text).not.toContain("ZX-93");
      expect(text).not.toContain("体检");
      expect(text).not.toContain(item.id);
      expect(text).not.toContain('"source"');
    }
    expect(companion[0].body.context.scheduleBrief).toContain(privateNote(1));
    const toolResult = companion[1].body.messages.find((m: { role: string }) => m.role === "tool");
    expect(JSON.parse(toolResult.content).withheld.events).toEqual([{ item: 1, startAt: item.startAt }]);
    expect(companion[0].body.messages.map((m: { content: string }) => m.content)).toEqual([
      "我明天都有些什么安排?给我列一下吧,谢谢",
    ]);
  });

  it("fails a private turn with the privacy error when there is no local model, without the cloud", async () => {
    const kit = await assistantKit(fake, { local: false });
    kit.prefs.privacyMode = true;
    expect(await kit.chat.getState().send("这句只给本机")).toBe(false);
    expect(kit.active().messages.at(-1)!.failure?.detail).toBe("PRIVACY_LOCAL_UNAVAILABLE: PRIVACY_LOCAL_UNAVAILABLE");
    expect(fake.state.requests).toHaveLength(0);
  });

  it("a private message sent with privacy mode off still never reaches the cloud", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script({ text: "本机回答" });
    await kit.chat.getState().send("我的化验单编号是 QK-1177", { private: true });
    fake.scriptTask("T4_MEMORY");
    fake.script({ text: "云端回答" });
    await kit.chat.getState().send("今天天气怎么样呢");
    expect(local()).toHaveLength(1);
    for (const request of cloud()) expect(JSON.stringify(request.body)).not.toContain("QK-1177");
    const companion = cloud().filter((r) => r.headers["x-nysk-task"] === "T1_COMPANION");
    expect(companion[0].body.messages).toEqual([{ role: "user", content: "今天天气怎么样呢" }]);
  });
});
