import { describe, expect, it } from "vitest";
import { LocalStorageRepo } from "./localStorageRepo";

// A storage whose chosen operations throw.
function storage(fail: { get?: boolean; setKey?: string } = {}): Storage {
  const m = new Map<string, string>();
  return {
    get length() {
      return m.size;
    },
    key: (i) => [...m.keys()][i] ?? null,
    getItem(k) {
      if (fail.get) throw new DOMException("denied", "SecurityError");
      return m.get(k) ?? null;
    },
    setItem(k, v) {
      if (fail.setKey && k === "nysk:" + fail.setKey) throw new DOMException("full", "QuotaExceededError");
      m.set(k, v);
    },
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
  };
}

describe("LocalStorageRepo", () => {
  it("keeps a corrupt record and says so instead of reading it as empty", async () => {
    localStorage.setItem("nysk:goals", "{not json");
    const repo = new LocalStorageRepo(localStorage);
    await expect(repo.get("goals")).rejects.toThrow(
      "localStorage 数据格式损坏(nysk:goals)—— 已保留原记录，不会按空数据处理",
    );
    expect(localStorage.getItem("nysk:goals")).toBe("{not json");
  });

  it("names denied reads and failed writes with the key", async () => {
    const denied = new LocalStorageRepo(storage({ get: true }));
    const err = await denied.get("prefs").catch((e: Error) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe("localStorage 读不到(nysk:prefs)—— 不是没有数据,是这次访问被拒");
    expect((err as Error).cause).toBeInstanceOf(DOMException);
    const full = new LocalStorageRepo(storage({ setKey: "todos" }));
    await expect(full.set("todos", [])).rejects.toThrow("localStorage 写不进(nysk:todos)");
  });

  it("reads missing and null as null, lists and clears only its prefix", async () => {
    localStorage.setItem("other", "x");
    const repo = new LocalStorageRepo(localStorage);
    expect(await repo.get("none")).toBeNull();
    await repo.set("a", null);
    await repo.set("b", { v: 1 });
    expect(await repo.get("a")).toBeNull();
    expect((await repo.keys()).sort()).toEqual(["a", "b"]);
    await repo.clear();
    expect(await repo.keys()).toEqual([]);
    expect(localStorage.getItem("other")).toBe("x");
  });

  it("puts earlier keys back when a later one of a multi-key write fails", async () => {
    const s = storage({ setKey: "trash" });
    const repo = new LocalStorageRepo(s);
    await repo.set("events", ["old"]);
    await expect(
      repo.setMany([
        ["events", ["new"]],
        ["todos", ["new"]],
        ["trash", []],
      ]),
    ).rejects.toThrow("localStorage 写不进(nysk:trash)");
    expect(await repo.get("events")).toEqual(["old"]);
    expect(await repo.get("todos")).toBeNull();
    expect(s.getItem("nysk:todos")).toBeNull();
  });
});
