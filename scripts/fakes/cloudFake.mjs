// Loopback stand-in for the cloud service (account endpoints, /v1/ai/chat, /v1/me) and the
// local model server (/v1/chat/completions). Chat replies are played from a script queue.
import http from "node:http";
import { randomUUID } from "node:crypto";

const EMAIL = /^[^\s@]{1,64}@[^\s@]{1,255}\.[^\s@]{2,}$/;

function mask(identity) {
  if (EMAIL.test(identity)) {
    const [local, domain] = identity.split("@");
    return local.slice(0, 1) + "***@" + domain;
  }
  return identity.length >= 7 ? identity.slice(0, 3) + "****" + identity.slice(-4) : identity;
}

function corsHeaders(req) {
  return {
    "access-control-allow-origin": req.headers.origin || "*",
    "access-control-allow-methods": "GET, POST, PUT, DELETE, OPTIONS",
    "access-control-allow-headers":
      req.headers["access-control-request-headers"] ||
      "content-type, authorization, x-nysk-task, x-nysk-turn, x-request-id",
    "access-control-max-age": "600",
  };
}

function chunkOf(delta, finish, extra) {
  return {
    id: "chatcmpl-fake",
    object: "chat.completion.chunk",
    choices: [{ index: 0, delta, finish_reason: finish ?? null }],
    ...extra,
  };
}

/** Splits a text into `parts` pieces of about equal length (at least one character each). */
function pieces(text, parts) {
  const out = [];
  const size = Math.max(1, Math.ceil(text.length / Math.max(1, parts)));
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out.length ? out : [""];
}

/**
 * Server-sent event lines of a scripted reply.
 * reply: {text?, thinking?, toolCalls?: [{id, name, arguments (object or raw text)}], finish?, usage?,
 *         chunks? (pieces per text or argument), cut? (end without a finish marker), streamError?, done? (false: no [DONE])}
 */
export function sseLines(reply) {
  const lines = [];
  const chunks = reply.chunks ?? 3;
  if (reply.thinking) for (const p of pieces(reply.thinking, chunks)) lines.push(chunkOf({ reasoning_content: p }));
  if (reply.text) for (const p of pieces(reply.text, chunks)) lines.push(chunkOf({ content: p }));
  (reply.toolCalls ?? []).forEach((call, index) => {
    const args = typeof call.arguments === "string" ? call.arguments : JSON.stringify(call.arguments ?? {});
    const names = pieces(call.name, 2);
    // The id comes with the second piece, the name and arguments in several pieces.
    lines.push(chunkOf({ tool_calls: [{ index, function: { name: names[0], arguments: "" } }] }));
    lines.push(chunkOf({ tool_calls: [{ index, id: call.id, type: "function", function: { name: names[1] ?? "" } }] }));
    for (const p of pieces(args, chunks)) lines.push(chunkOf({ tool_calls: [{ index, function: { arguments: p } }] }));
  });
  if (reply.streamError) {
    lines.push({ error: reply.streamError });
    return lines;
  }
  if (reply.cut) return lines;
  const finish = reply.finish ?? ((reply.toolCalls ?? []).length ? "tool_calls" : "stop");
  lines.push(chunkOf({}, finish));
  lines.push({ choices: [], usage: reply.usage ?? { prompt_tokens: 12, completion_tokens: 5, total_tokens: 17 } });
  if (reply.done !== false) lines.push("[DONE]");
  return lines;
}

/**
 * Replies for one task code ("x-nysk-task"), once a queue for it was made with `scriptTask`:
 * those requests then never take from the main script, and an empty queue answers no text.
 */
function taskReply(state, req) {
  const queue = state.taskScripts?.[req.headers["x-nysk-task"]];
  if (!queue) return null;
  const reply = queue.shift();
  if (typeof reply === "function") return reply(state);
  return reply ?? { text: "" };
}

async function readBody(req) {
  const parts = [];
  for await (const part of req) parts.push(part);
  const text = Buffer.concat(parts).toString("utf8");
  try {
    return text ? JSON.parse(text) : {};
  } catch {
    return { __raw: text };
  }
}

const b64url = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");

/** An access token shaped like a signed token whose middle part names the account in "sub". */
function accessTokenFor(accountId) {
  return b64url({ alg: "none", typ: "JWT" }) + "." + b64url({ sub: accountId, jti: randomUUID() }) + ".fake";
}

const stampBeats = (a, b) => a[0] > b[0] || (a[0] === b[0] && a[1] >= b[1]);
const validTime = (v) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : null);
const maxTime = (...vs) => vs.map(validTime).reduce((m, v) => (v !== null && (m === null || v > m) ? v : m), null);
const isStamp = (v) => Array.isArray(v) && v.length === 2 && Number.isFinite(v[0]) && typeof v[1] === "string";

/** The server's copy of one record after a change: newer field stamps win, restores win ties. */
function applyChange(record, change) {
  const out = record ?? { kind: change.kind, itemId: change.itemId, fields: {}, fieldTs: {} };
  for (const [f, v] of Object.entries(change.fields ?? {})) {
    const stamp = change.fieldTs?.[f];
    if (!isStamp(stamp)) continue;
    if (out.fieldTs[f] && stampBeats(out.fieldTs[f], stamp)) continue;
    out.fieldTs[f] = stamp;
    out.fields[f] = v;
  }
  const restoredAt = maxTime(out.restoredAt, change.restoredAt);
  const d = maxTime(out.deletedAt, change.deletedAt, out.purgedAt, change.purgedAt);
  const deletedAt = d !== null && (restoredAt === null || d > restoredAt) ? d : null;
  const p = maxTime(out.purgedAt, change.purgedAt);
  out.restoredAt = restoredAt;
  out.deletedAt = deletedAt;
  out.purgedAt = deletedAt !== null && p !== null && (restoredAt === null || p > restoredAt) ? p : null;
  return out;
}

function changeProblem(change) {
  if (!change || typeof change !== "object") return "not an object";
  if (typeof change.kind !== "string" || !change.kind) return "kind: required";
  if (typeof change.itemId !== "string" || !change.itemId) return "itemId: required";
  if (!change.fields || typeof change.fields !== "object" || Array.isArray(change.fields)) return "fields: object";
  return null;
}

/**
 * Synchronisation, per account: the latest copy of each record under a sequence number that
 * grows with every accepted change. `sync.skewMs` moves the server's clock (`sync.clock`); `sync.drop` names
 * replies ("push", "pull") whose connection is cut after the work is done; `sync.rejectChange`
 * and `sync.poison` (functions of a change) make the server refuse one change by index, or the
 * whole request without naming one.
 */
function syncHandlers(state, send, bearer) {
  state.sync = {
    accounts: new Map(),
    skewMs: 0,
    clock: () => Date.now(),
    drop: [],
    rejectChange: null,
    poison: null,
    pushes: [],
    pulls: [],
  };
  const sync = state.sync;
  const storeOf = (account) => {
    if (!sync.accounts.has(account.id)) sync.accounts.set(account.id, { seq: 0, records: new Map(), log: [] });
    return sync.accounts.get(account.id);
  };
  const now = () => sync.clock() + sync.skewMs;
  const finish = (req, res, what, status, body) => {
    const i = sync.drop.indexOf(what);
    if (i >= 0) {
      sync.drop.splice(i, 1);
      res.destroy();
      return;
    }
    send(req, res, status, body);
  };
  const authed = (handler) => (req, res, body, query) => {
    const account = bearer(req);
    if (!account) return send(req, res, 401, { code: "UNAUTHENTICATED", message: "未登录" });
    return handler(req, res, body, query, storeOf(account));
  };
  return {
    "POST /v1/sync/push": authed((req, res, body, _query, store) => {
      const changes = Array.isArray(body.changes) ? body.changes : null;
      if (!changes || typeof body.device !== "string") return send(req, res, 400, { code: "BAD_REQUEST", message: "device, changes: required" });
      if (changes.length > 200) return send(req, res, 413, { code: "BAD_REQUEST", message: "changes: at most 200" });
      const problems = [];
      changes.forEach((c, i) => {
        const why = changeProblem(c) ?? sync.rejectChange?.(c) ?? null;
        if (why) problems.push("changes." + i + "." + why);
      });
      if (problems.length) return send(req, res, 400, { code: "BAD_REQUEST", message: problems.join(";") });
      if (sync.poison && changes.some((c) => sync.poison(c)))
        return send(req, res, 400, { code: "BAD_REQUEST", message: "payload refused" });
      sync.pushes.push({ device: body.device, size: changes.length });
      for (const c of changes) {
        const key = c.kind + "/" + c.itemId;
        const record = applyChange(store.records.get(key), c);
        record.seq = ++store.seq;
        store.records.set(key, record);
        store.log.push({ device: body.device, change: c });
      }
      finish(req, res, "push", 200, { now: now() });
    }),
    "GET /v1/sync/pull": authed((req, res, _body, query, store) => {
      const since = Number(query.get("since"));
      const limit = Number(query.get("limit"));
      if (!Number.isInteger(since) || !Number.isInteger(limit) || since < 0 || limit < 1)
        return send(req, res, 400, { code: "BAD_REQUEST", message: "since, limit: whole numbers" });
      sync.pulls.push({ since, limit });
      const items = [...store.records.values()]
        .filter((r) => r.seq > since)
        .sort((a, b) => a.seq - b.seq)
        .slice(0, limit)
        .map((r) => {
          const item = { seq: r.seq, kind: r.kind, itemId: r.itemId, fields: { ...r.fields }, fieldTs: { ...r.fieldTs } };
          if (r.deletedAt !== null) item.deletedAt = r.deletedAt;
          if (r.restoredAt !== null) item.restoredAt = r.restoredAt;
          if (r.purgedAt !== null) item.purgedAt = r.purgedAt;
          return item;
        });
      finish(req, res, "pull", 200, { now: now(), items });
    }),
    "POST /v1/sync/purge": authed((req, res, _body, _query, store) => {
      const deleted = store.records.size;
      store.records.clear();
      store.log.length = 0;
      send(req, res, 200, { deleted });
    }),
  };
}

/** Telemetry: events and crash reports are kept as they came; `telemetryDown` answers 503. */
function telemetryHandlers(state, send) {
  state.telemetry = { events: [], crashes: [], down: false };
  return {
    "POST /v1/telemetry/events": (req, res, body) => {
      if (state.telemetry.down) return send(req, res, 503, { message: "down" });
      state.telemetry.events.push(body);
      send(req, res, 200, { ok: true });
    },
    "POST /v1/telemetry/crash": (req, res, body) => {
      if (state.telemetry.down) return send(req, res, 503, { message: "down" });
      state.telemetry.crashes.push(body);
      send(req, res, 200, { ok: true });
    },
  };
}

export async function startCloudFake(options = {}) {
  const state = {
    /** Every request that reached a handler: {method, path, headers, body}. */
    requests: [],
    /** Scripted replies for /v1/ai/chat and /v1/chat/completions, played in order. */
    chatScript: [],
    /** Identity -> account {id, phone?, email?}. */
    accounts: new Map(),
    codes: new Map(),
    tickets: new Map(),
    access: new Map(),
    refreshTokens: new Map(),
    counts: { refresh: 0, chat: 0, local: 0 },
    /** Seconds of the code cooldown; 0 disables it. */
    cooldownSeconds: options.cooldownSeconds ?? 0,
    lastCodeAt: new Map(),
    devCode: options.devCode ?? "246810",
    /** The sign-in methods GET /v1/auth/methods lists. */
    methods: [
      { kind: "phone", available: true, group: "primary" },
      { kind: "email", available: true, group: "primary" },
      { kind: "wechat", available: false, group: "more" },
      { kind: "qq", available: false, group: "more" },
      { kind: "apple", available: false, group: "more" },
    ],
    /** Whether GET /v1/auth/methods answers 503. */
    methodsDown: false,
    /** Whether an IDENTITY_NEW reply leaves out its ticket. */
    omitTicket: false,
    /** Delay of a refresh answer, so concurrent callers overlap. */
    refreshDelayMs: 0,
  };

  const issueTokens = (account) => {
    const accessToken = accessTokenFor(account.id);
    const refreshToken = "rt-" + randomUUID();
    state.access.set(accessToken, account.id);
    state.refreshTokens.set(refreshToken, account.id);
    return { accessToken, refreshToken, user: userOf(account) };
  };
  const userOf = (account) => ({
    id: account.id,
    phoneMasked: account.phone ? mask(account.phone) : null,
    emailMasked: account.email ? mask(account.email) : null,
    identityMasked: mask(account.email ?? account.phone),
  });
  const accountById = (id) => [...state.accounts.values()].find((a) => a.id === id);
  const bearer = (req) => {
    const header = req.headers.authorization ?? "";
    const token = header.startsWith("Bearer ") ? header.slice(7) : "";
    const id = state.access.get(token);
    return id ? accountById(id) : undefined;
  };
  const targetOf = (body) =>
    typeof body.email === "string"
      ? { kind: "email", value: body.email }
      : { kind: "phone", value: String(body.phone ?? "") };

  const send = (req, res, status, body, extra = {}) => {
    res.writeHead(status, { "content-type": "application/json", ...corsHeaders(req), ...extra });
    res.end(body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body));
  };

  const streamReply = async (req, res, reply) => {
    if (reply.status && reply.status !== 200) {
      const body = reply.rawBody ?? reply.body ?? {};
      res.writeHead(reply.status, {
        "content-type": reply.rawBody ? "text/plain" : "application/json",
        ...corsHeaders(req),
      });
      res.end(typeof body === "string" ? body : JSON.stringify(body));
      return;
    }
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache", ...corsHeaders(req) });
    res.write(": fake stream\n\n");
    const lines =
      reply.raw ?? sseLines(reply).map((l) => "data: " + (typeof l === "string" ? l : JSON.stringify(l)) + "\n\n");
    for (const line of lines) {
      if (res.destroyed) return;
      res.write(line);
      await new Promise((r) => setImmediate(r));
    }
    if (reply.hang) return; // leaves the stream open until the client goes away
    res.end();
  };

  const nextReply = (req) => {
    const task = taskReply(state, req);
    if (task) return task;
    const reply = state.chatScript.shift();
    if (typeof reply === "function") return reply(state);
    return reply ?? { text: "好的" };
  };

  const handlers = {
    "GET /v1/auth/methods": (req, res) =>
      state.methodsDown
        ? send(req, res, 503, { message: "down" })
        : send(req, res, 200, { methods: state.methods, anyAvailable: state.methods.some((m) => m.available) }),
    "POST /v1/auth/code": (req, res, body) => {
      const target = targetOf(body);
      const now = Date.now();
      const last = state.lastCodeAt.get(target.value);
      if (state.cooldownSeconds > 0 && last !== undefined && now - last < state.cooldownSeconds * 1000) {
        const coolSeconds = Math.ceil((state.cooldownSeconds * 1000 - (now - last)) / 1000);
        return send(req, res, 429, { code: "SMS_COOLDOWN", message: "发送太频繁", coolSeconds });
      }
      state.lastCodeAt.set(target.value, now);
      state.codes.set(target.value, state.devCode);
      send(req, res, 200, { ok: true, devCode: state.devCode, ttlMinutes: 5 });
    },
    "POST /v1/auth/login": (req, res, body) => {
      const target = targetOf(body);
      if (!target.value || state.codes.get(target.value) !== String(body.code ?? "")) {
        return send(req, res, 400, { code: "CODE_INVALID", message: "验证码不对" });
      }
      state.codes.delete(target.value);
      const account = state.accounts.get(target.value);
      if (account) return send(req, res, 200, issueTokens(account));
      const ticket = "tk-" + randomUUID();
      state.tickets.set(ticket, target);
      const others = target.kind === "phone" ? ["email", "wechat", "phone"] : ["phone"];
      send(req, res, 404, {
        code: "IDENTITY_NEW",
        message: "这个身份还没有账号",
        ticket: state.omitTicket ? undefined : ticket,
        kind: target.kind,
        others,
        identityMasked: mask(target.value),
      });
    },
    "POST /v1/auth/signup": (req, res, body) => {
      const target = state.tickets.get(body.ticket);
      if (!target) return send(req, res, 400, { code: "TICKET_INVALID", message: "凭证失效" });
      state.tickets.delete(body.ticket);
      const account = { id: "u-" + randomUUID().slice(0, 8), [target.kind]: target.value };
      state.accounts.set(target.value, account);
      send(req, res, 200, issueTokens(account));
    },
    "POST /v1/auth/bind": (req, res, body) => {
      const account = bearer(req);
      if (!account) return send(req, res, 401, { code: "UNAUTHENTICATED", message: "未登录" });
      let target;
      if (typeof body.ticket === "string") {
        target = state.tickets.get(body.ticket);
        if (!target) return send(req, res, 400, { code: "TICKET_INVALID", message: "凭证失效" });
        state.tickets.delete(body.ticket);
      } else {
        target = targetOf(body);
        if (state.codes.get(target.value) !== String(body.code ?? "")) {
          return send(req, res, 400, { code: "CODE_INVALID", message: "验证码不对" });
        }
        state.codes.delete(target.value);
      }
      const owner = state.accounts.get(target.value);
      if (owner && owner.id !== account.id)
        return send(req, res, 409, { code: "IDENTITY_TAKEN", message: "这个身份已被别的账号占用" });
      if (account[target.kind] && account[target.kind] !== target.value) {
        return send(req, res, 409, { code: "ALREADY_BOUND", message: "这个账号已经绑过了" });
      }
      account[target.kind] = target.value;
      state.accounts.set(target.value, account);
      const user = userOf(account);
      send(req, res, 200, {
        identityMasked: mask(target.value),
        phoneMasked: user.phoneMasked,
        emailMasked: user.emailMasked,
      });
    },
    "POST /v1/auth/refresh": async (req, res, body) => {
      state.counts.refresh++;
      if (state.refreshDelayMs) await new Promise((r) => setTimeout(r, state.refreshDelayMs));
      const id = state.refreshTokens.get(body.refreshToken);
      if (!id) return send(req, res, 401, { code: "AUTH_EXPIRED", message: "登录已过期" });
      const accessToken = accessTokenFor(id);
      state.access.set(accessToken, id);
      send(req, res, 200, { accessToken });
    },
    "GET /v1/me": (req, res) => {
      const account = bearer(req);
      if (!account) return send(req, res, 401, { code: "AUTH_EXPIRED", message: "登录已过期" });
      send(req, res, 200, userOf(account));
    },
    "POST /v1/ai/chat": async (req, res) => {
      state.counts.chat++;
      if (!bearer(req)) return send(req, res, 401, { code: "AUTH_EXPIRED", message: "登录已过期" });
      await streamReply(req, res, nextReply(req));
    },
    "POST /v1/chat/completions": async (req, res) => {
      state.counts.local++;
      await streamReply(req, res, nextReply(req));
    },
  };

  Object.assign(handlers, telemetryHandlers(state, send), syncHandlers(state, send, bearer));

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const path = url.pathname;
    if (req.method === "OPTIONS") {
      res.writeHead(204, corsHeaders(req));
      res.end();
      return;
    }
    const body = await readBody(req);
    state.requests.push({ method: req.method, path, headers: { ...req.headers }, body });
    const handler = handlers[req.method + " " + path];
    try {
      if (handler) await handler(req, res, body, url.searchParams);
      else send(req, res, 404, { code: "NOT_FOUND", message: "没有这个地址" });
    } catch (error) {
      if (!res.headersSent) send(req, res, 500, { message: String(error) });
      else res.destroy();
    }
  });
  server.keepAliveTimeout = 1;
  await new Promise((resolve) => server.listen(options.port ?? 0, "127.0.0.1", resolve));
  const { port } = server.address();

  return {
    baseUrl: `http://127.0.0.1:${port}`,
    state,
    /** Queues chat replies (objects, or functions of the state answering one). */
    script(...replies) {
      state.chatScript.push(...replies);
    },
    /** Adds an account for an identity (phone number or e-mail address). */
    addAccount(identity) {
      const kind = EMAIL.test(identity) ? "email" : "phone";
      const account = { id: "u-" + randomUUID().slice(0, 8), [kind]: identity };
      state.accounts.set(identity, account);
      return account;
    },
    /** Tokens for an existing account, as a login would give them. */
    tokensFor(identity) {
      return issueTokens(state.accounts.get(identity));
    },
    /** Queues replies for requests of one task code only (see `taskReply`). */
    scriptTask(task, ...replies) {
      state.taskScripts ??= {};
      (state.taskScripts[task] ??= []).push(...replies);
    },
    /** Makes every issued access token stale, so the next authenticated call gets a 401. */
    expireAccessTokens() {
      state.access.clear();
    },
    expireRefreshTokens() {
      state.refreshTokens.clear();
    },
    /** The account's synchronised records, by kind + "/" + wire id. */
    syncRecords(accountId) {
      return state.sync.accounts.get(accountId)?.records ?? new Map();
    },
    /** Every change the server accepted for the account, in order, with the pushing device. */
    syncLog(accountId) {
      return state.sync.accounts.get(accountId)?.log ?? [];
    },
    requestsTo(path) {
      return state.requests.filter((r) => r.path === path);
    },
    close() {
      return new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      });
    },
  };
}

// `node scripts/fakes/cloudFake.mjs [port]` runs it on its own and prints the base address.
if (import.meta.url === `file://${process.argv[1]}`) {
  const fake = await startCloudFake({ port: Number(process.argv[2] ?? 0) });
  console.log(fake.baseUrl);
}
