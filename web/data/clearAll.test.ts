// The seal is for the rest of the page, so these run in a file of their own.
import { describe, expect, it } from "vitest";
import { MemoryRepo } from "./memoryRepo";
import { clearAllData, clearLocalStorage, type ClearAllDeps } from "./clearAll";
import { sealWrites, writeQueue } from "./repo";

function storage(entries: Record<string, string>) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    get length() {
      return map.size;
    },
    key: (i: number) => [...map.keys()][i] ?? null,
    removeItem: (k: string) => void map.delete(k),
  };
}

describe("clearLocalStorage", () => {
  it("removes the token and every nysk: and nysk_ entry but the telemetry opt-out", () => {
    const s = storage({
      nysk_token: "t",
      nysk_refresh: "r",
      "nysk:pane": "cal",
      "nysk:chatWidth": "356",
      nysk_telemetry_off: "1",
      nysk_anon_id: "a",
      other: "kept",
    });
    clearLocalStorage(s);
    expect([...s.map.keys()].sort()).toEqual(["nysk_telemetry_off", "other"]);
  });
});

describe("clearAllData against live queues", () => {
  it("stops the writers first, and no write queued before or during the clear survives it", async () => {
    const repo = new MemoryRepo();
    const log: string[] = [];
    let finishSlow!: () => void;
    const slow = writeQueue(async (v: number) => {
      await new Promise<void>((r) => (finishSlow = r));
      await repo.set("slow", v);
      log.push("slow wrote " + v);
    }, "慢");
    const store = writeQueue(async (v: number) => {
      await repo.set("doc", v);
      log.push("doc wrote " + v);
    }, "文档");
    await store.run(1);
    void slow.run(1); // running when the clear starts
    void slow.run(2); // queued behind it, not yet started
    let reloaded = false;
    const deps: ClearAllDeps = {
      stopWriters: [
        () => void log.push("sync stopped"),
        async () => void log.push("reminders stopped"),
      ],
      sealWrites: async () => {
        const sealing = sealWrites();
        void store.run(2); // a store writes while the clear runs
        finishSlow();
        await sealing;
        log.push("sealed");
      },
      clearAttachments: async () => void log.push("attachments cleared"),
      clearRepository: async () => {
        await repo.clear();
        log.push("repository cleared");
        void store.run(3);
      },
      removeTokens: async () => void log.push("tokens removed"),
      storage: storage({ nysk_token: "t" }),
      reload: () => void (reloaded = true),
    };
    await clearAllData(deps);
    await new Promise((r) => setTimeout(r, 20));
    expect(log).toEqual([
      "doc wrote 1",
      "sync stopped",
      "reminders stopped",
      "slow wrote 1",
      "sealed",
      "attachments cleared",
      "repository cleared",
      "tokens removed",
    ]);
    expect(await repo.keys()).toEqual([]);
    expect(reloaded).toBe(true);
  });

  it("stops at the first failing step and does not reload", async () => {
    let reloaded = false;
    const cleared: string[] = [];
    await expect(
      clearAllData({
        stopWriters: [],
        sealWrites: async () => {},
        clearAttachments: async () => {
          throw new Error("busy");
        },
        clearRepository: async () => void cleared.push("repo"),
        removeTokens: async () => {},
        storage: storage({}),
        reload: () => void (reloaded = true),
      }),
    ).rejects.toThrow("busy");
    expect(cleared).toEqual([]);
    expect(reloaded).toBe(false);
  });
});
