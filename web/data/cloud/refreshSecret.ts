// Where the refresh token is kept: the desktop's keyring when one answers, else the page's storage.
import { shellInternals } from "../../shell/internals";
import type { TokenStorage } from "./account";

export const KEYRING_COMMAND = "keyring_refresh_token";
export const KEYRING_UNAVAILABLE = "KEYRING_UNAVAILABLE";

export interface SecretSlot {
  get(): Promise<string | null>;
  set(value: string): Promise<void>;
  remove(): Promise<void>;
}

/** The token under a key of a token storage (browser mode, and desktops without a keyring). */
export function storageSlot(storage: () => TokenStorage, key: string): SecretSlot {
  return {
    get: async () => storage().getItem(key),
    set: async (value) => storage().setItem(key, value),
    remove: async () => storage().removeItem(key),
  };
}

type Invoke = (cmd: string, args: unknown) => Promise<unknown>;

const isUnavailable = (e: unknown) => String(e instanceof Error ? e.message : e).includes(KEYRING_UNAVAILABLE);

/**
 * The token in the keyring through the shell's command. While no keyring answers, the page's slot
 * stands in; once one does, a token left in the page is moved into it, and a token written to the
 * keyring is removed from the page.
 */
export function keyringSlot(invoke: Invoke, page: SecretSlot): SecretSlot {
  const keyring = (op: "get" | "set" | "delete", value?: string) =>
    invoke(KEYRING_COMMAND, value === undefined ? { op } : { op, value });
  return {
    async get() {
      try {
        const kept = (await keyring("get")) as string | null;
        if (typeof kept === "string" && kept) return kept;
        const left = await page.get();
        if (left) {
          await keyring("set", left);
          await page.remove();
        }
        return left;
      } catch (e) {
        if (isUnavailable(e)) return page.get();
        throw e;
      }
    },
    async set(value) {
      try {
        await keyring("set", value);
        await page.remove();
      } catch (e) {
        if (!isUnavailable(e)) throw e;
        await page.set(value);
      }
    },
    async remove() {
      await page.remove();
      try {
        await keyring("delete");
      } catch (e) {
        if (!isUnavailable(e)) throw e;
      }
    },
  };
}

/** The page's slot: the keyring on the desktop, the page's storage in browser mode. */
export function defaultRefreshSlot(page: SecretSlot): SecretSlot {
  const shell = shellInternals();
  return shell ? keyringSlot((cmd, args) => shell.invoke(cmd, args), page) : page;
}
