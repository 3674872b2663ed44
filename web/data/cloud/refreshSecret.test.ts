import { describe, expect, it } from "vitest";
import { MemoryStorage } from "./memoryStorage";
import { KEYRING_UNAVAILABLE, keyringSlot, storageSlot } from "./refreshSecret";

/** The shell's keyring command over a map, or answering that no keyring runs. */
function shell(running: boolean) {
  const kept = new Map<string, string>();
  const invoke = async (_cmd: string, args: unknown) => {
    if (!running) throw new Error(KEYRING_UNAVAILABLE);
    const { op, value } = args as { op: string; value?: string };
    if (op === "get") return kept.get("refresh") ?? null;
    if (op === "set") kept.set("refresh", value!);
    if (op === "delete") kept.delete("refresh");
    return null;
  };
  return { kept, invoke };
}

describe("refresh token slot", () => {
  it("with a keyring: written there only, a token left in the page moved in, removed from both", async () => {
    const page = new MemoryStorage();
    page.setItem("nysk_refresh", "old");
    const { kept, invoke } = shell(true);
    const slot = keyringSlot(
      invoke,
      storageSlot(() => page, "nysk_refresh"),
    );
    expect(await slot.get()).toBe("old");
    expect(kept.get("refresh")).toBe("old");
    expect(page.getItem("nysk_refresh")).toBeNull();
    await slot.set("new");
    expect([kept.get("refresh"), page.getItem("nysk_refresh")]).toEqual(["new", null]);
    await slot.remove();
    expect(await slot.get()).toBeNull();
  });

  it("without a keyring: the page's storage stands in", async () => {
    const page = new MemoryStorage();
    const slot = keyringSlot(
      shell(false).invoke,
      storageSlot(() => page, "nysk_refresh"),
    );
    await slot.set("rt");
    expect(page.getItem("nysk_refresh")).toBe("rt");
    expect(await slot.get()).toBe("rt");
    await slot.remove();
    expect(page.getItem("nysk_refresh")).toBeNull();
  });

  it("another failure of the keyring is not taken for a missing keyring", async () => {
    const page = new MemoryStorage();
    const slot = keyringSlot(
      async () => Promise.reject(new Error("op: get, set or delete")),
      storageSlot(() => page, "nysk_refresh"),
    );
    await expect(slot.set("rt")).rejects.toThrow("op:");
    expect(page.getItem("nysk_refresh")).toBeNull();
  });
});
