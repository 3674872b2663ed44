// Client of the cloud service's account endpoints, with the stored tokens and one shared refresh.
import { defaultRefreshSlot, storageSlot, type SecretSlot } from "./refreshSecret";

export const TOKEN_KEY = "nysk_token";
export const REFRESH_KEY = "nysk_refresh";

const EMAIL = /^[^\s@]{1,64}@[^\s@]{1,255}\.[^\s@]{2,}$/;

export type SignInTarget = { email: string } | { phone: string };

/** An e-mail address is sent as {email}, any other text as {phone}. */
export function signInTarget(text: string): SignInTarget {
  return EMAIL.test(text) ? { email: text } : { phone: text };
}

export interface AccountUser {
  phoneMasked?: string | null;
  identityMasked?: string | null;
  [key: string]: unknown;
}

export interface AuthTokens {
  accessToken: string;
  refreshToken: string;
  user: AccountUser;
}

/** A failed call: the reply's message (else "请求失败"), its code, and what the caller may need. */
export class CloudError extends Error {
  code?: string;
  status?: number;
  coolSeconds?: unknown;
  body?: Record<string, unknown>;
  constructor(
    message: string,
    init: { code?: string; status?: number; coolSeconds?: unknown; body?: Record<string, unknown> } = {},
  ) {
    super(message);
    this.name = "CloudError";
    Object.assign(this, init);
  }
}

export interface TokenStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface CloudAccountOptions {
  /** Base address; the build setting when absent. */
  base?: string;
  storage?: TokenStorage;
  fetch?: typeof fetch;
  /** Where the refresh token lives; the keyring on the desktop, else `storage`. */
  refreshSlot?: SecretSlot;
}

export function settingsCloudBase(): string {
  try {
    return typeof __NYSK_SETTINGS__ !== "undefined" ? (__NYSK_SETTINGS__.cloudBase ?? "") : "";
  } catch {
    return "";
  }
}

const noStorage: TokenStorage = { getItem: () => null, setItem: () => {}, removeItem: () => {} };

function browserStorage(): TokenStorage {
  try {
    return globalThis.localStorage ?? noStorage;
  } catch {
    return noStorage;
  }
}

async function readJson(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = JSON.parse(await response.text());
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

function replyError(body: Record<string, unknown>, extra: { status?: number; unauthenticated?: boolean }): CloudError {
  const message = typeof body.message === "string" && body.message ? body.message : "请求失败";
  const code = typeof body.code === "string" ? body.code : undefined;
  return extra.unauthenticated
    ? new CloudError(message, { code, coolSeconds: body.coolSeconds, body })
    : new CloudError(message, { code, status: extra.status });
}

export type CloudAccount = ReturnType<typeof createCloudAccount>;

export function createCloudAccount(options: CloudAccountOptions = {}) {
  const base = () => (options.base ?? settingsCloudBase()).replace(/\/+$/, "");
  const storage = () => options.storage ?? browserStorage();
  const doFetch: typeof fetch = (...args) => (options.fetch ?? globalThis.fetch)(...args);
  let refreshing: Promise<boolean> | null = null;
  let slot: SecretSlot | null = options.refreshSlot ?? null;
  const refreshSlot = () =>
    (slot ??= options.storage
      ? storageSlot(storage, REFRESH_KEY)
      : defaultRefreshSlot(storageSlot(storage, REFRESH_KEY)));

  const getToken = (): string | null => storage().getItem(TOKEN_KEY);
  const keepTokens = async (tokens: Partial<AuthTokens>) => {
    if (typeof tokens.accessToken === "string") storage().setItem(TOKEN_KEY, tokens.accessToken);
    if (typeof tokens.refreshToken === "string") await refreshSlot().set(tokens.refreshToken);
  };

  async function post(path: string, body: unknown): Promise<Record<string, unknown>> {
    const response = await doFetch(base() + path, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    const reply = await readJson(response);
    if (!response.ok) throw replyError(reply, { unauthenticated: true });
    return reply;
  }

  async function refreshOnce(): Promise<boolean> {
    try {
      const refreshToken = await refreshSlot().get();
      if (!refreshToken) return false;
      const response = await doFetch(base() + "/v1/auth/refresh", {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ refreshToken }),
      });
      if (!response.ok) return false;
      const reply = await readJson(response);
      if (typeof reply.accessToken !== "string" || !reply.accessToken) return false;
      storage().setItem(TOKEN_KEY, reply.accessToken);
      if (typeof reply.refreshToken === "string" && reply.refreshToken) await refreshSlot().set(reply.refreshToken);
      return true;
    } catch {
      return false;
    }
  }

  /** Callers that meet a 401 together wait for the same refresh. */
  function refresh(): Promise<boolean> {
    if (!refreshing) refreshing = refreshOnce().finally(() => (refreshing = null));
    return refreshing;
  }

  async function authedResponse(path: string, init: RequestInit = {}): Promise<Response> {
    const send = () => {
      const headers = new Headers(init.headers);
      headers.set("authorization", "Bearer " + (getToken() ?? ""));
      if (init.body !== undefined && !headers.has("content-type")) headers.set("content-type", "application/json");
      return doFetch(base() + path, { ...init, headers });
    };
    const first = await send();
    if (first.status !== 401) return first;
    if (!(await refresh())) return first;
    await first.body?.cancel().catch(() => {});
    return send();
  }

  async function authedJson<T = Record<string, unknown>>(path: string, init: RequestInit = {}): Promise<T> {
    const response = await authedResponse(path, init);
    const reply = await readJson(response);
    if (!response.ok) throw replyError(reply, { status: response.status });
    return reply as T;
  }

  return {
    enabled: (): boolean => base() !== "",
    getToken,
    async methods(): Promise<{ methods: unknown; anyAvailable: unknown }> {
      const response = await doFetch(base() + "/v1/auth/methods");
      if (!response.ok) throw new CloudError("methods unavailable", { status: response.status });
      const reply = await readJson(response);
      return { methods: reply.methods, anyAvailable: reply.anyAvailable };
    },
    requestCode: (target: string) => post("/v1/auth/code", signInTarget(target)),
    async login(target: string, code: string): Promise<AccountUser> {
      const reply = (await post("/v1/auth/login", {
        ...signInTarget(target),
        code,
        identityChoice: true,
      })) as unknown as AuthTokens;
      await keepTokens(reply);
      return reply.user ?? {};
    },
    async signup(ticket: string): Promise<AccountUser> {
      const reply = (await post("/v1/auth/signup", { ticket })) as unknown as AuthTokens;
      await keepTokens(reply);
      return reply.user ?? {};
    },
    bind(ticketOrTarget: { ticket: string } | { target: string; code: string }) {
      const body =
        "ticket" in ticketOrTarget
          ? { ticket: ticketOrTarget.ticket }
          : { ...signInTarget(ticketOrTarget.target), code: ticketOrTarget.code };
      return authedJson("/v1/auth/bind", { method: "POST", body: JSON.stringify(body) });
    },
    refresh,
    async me(): Promise<Record<string, unknown>> {
      const response = await authedResponse("/v1/me");
      if (!response.ok) {
        await response.body?.cancel().catch(() => {});
        throw new CloudError("unauthorized", { status: response.status });
      }
      return readJson(response);
    },
    authedJson,
    /** Deletes both tokens; the promise settles once the refresh token is gone from its slot too. */
    logout(): Promise<void> {
      storage().removeItem(TOKEN_KEY);
      return refreshSlot()
        .remove()
        .catch((e) => console.error("[account] 刷新凭据没删掉", e));
    },
  };
}

export const cloudAccount = createCloudAccount();
