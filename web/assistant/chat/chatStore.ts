// `useChat`: the conversations, the active one, busy sessions, the composer draft and the
// per-session turn queue. Everything persists under `sessions` and `chatDraft`.
import { create, type StoreApi, type UseBoundStore } from "zustand";
import { readFailedText } from "../../data/repo";
import type { ToastInput } from "../../ui/toasts";
import type { Draft } from "../draft";
import type { StoreDeps } from "../storeDeps";
import type { ReceiptCard } from "../tools/results";
import {
  AUTO_TITLE_CHARS,
  CLIPPED_TAIL,
  cutChars,
  deletedToast,
  NEW_SESSION_TITLE,
  DEFAULT_SESSION_TITLE,
  NOTHING_WAITS_TOAST,
  PURGE_AFTER_DAYS,
  purgedToast,
  QUEUED_AT_CLOSE_TEXT,
  QUEUED_BEHIND_CARD_TEXT,
  QUEUED_FAILED_TEXT,
  QUEUED_GONE_TEXT,
  QUEUED_TEXT,
  REPLY_MAX_CHARS,
  SEND_MAX_CHARS,
  SESSION_MAX_BYTES,
  settleMessage,
  TITLE_MAX,
  TOO_LONG_TOAST,
  type ChatMessage,
  type ChatSession,
  type UndoneAs,
} from "./types";

export const SESSIONS_KEY = "sessions";
export const DRAFT_KEY = "chatDraft";
export const TRIM_AUDIT_KEY = "trimAudit";
export const DRAFT_SAVE_MS = 300;
const DAY_MS = 86_400_000;

export type SendAnswer = boolean | "stopped" | "partial";

export interface QueueEntry {
  sessionId: string;
  text: string;
  private: boolean;
  thinking: boolean;
  userId: string;
  botId: string;
}

export interface SendOptions {
  private?: boolean;
  thinking?: boolean;
  /** Starts this queued turn (its placeholders already exist). */
  queued?: QueueEntry;
}

export interface UndoOutcome {
  reverted?: "all" | "some" | "none";
  detail?: string;
  because?: "gone" | "edited";
}

/** The turn a `send` hands over to the turn runner. */
export interface TurnStart {
  sessionId: string;
  text: string;
  private: boolean;
  thinking: boolean;
  queued?: QueueEntry;
}

export interface ChatDeps extends StoreDeps {
  toast(input: ToastInput): unknown;
  prefs(): { thinkingEnabled: boolean; privacyMode: boolean };
  /** Runs one turn of the store (the turn runner); answers what `send` answers. */
  runTurn?(turn: TurnStart, chat: ChatInternals): Promise<SendAnswer>;
  /** Stops the session's running turn (cache stop, pending requests declined). */
  stopTurn?(sessionId: string): void;
  /** Starts loading what a turn runs on, so that the first send doesn't wait for it. */
  prepareTurn?(): void;
  /** Cuts the cached conversation back to before that user message, or forgets it. */
  forgetFrom?(sessionId: string, userMessageId: string): void;
  /** Tells the cached conversation that a tool call was undone. */
  noteUndone?(sessionId: string, callId: string, outcome: Required<Pick<UndoOutcome, "reverted">> & UndoOutcome): void;
  answerConfirm?(confirmId: string, answer: { accepted: boolean; final?: Draft }): boolean;
  answerAsk?(askId: string, answer: { answered: boolean; picked?: string[] }): boolean;
  addMemory?(text: string): string | null;
  removeMemory?(id: string): void;
  addDraft?(draft: Draft): unknown;
  /** The undo expectation added to a receipt's display. */
  withUndoExpectation?(display: ReceiptCard): ReceiptCard;
  now?(): number;
}

export interface ChatState {
  sessions: ChatSession[];
  activeId: string;
  busyIds: string[];
  sending: boolean;
  sendingSessionId: string | null;
  hydrated: boolean;
  draft: string;
  draftRevision: number;

  hydrate(): Promise<void>;
  setActive(id: string): void;
  setDraft(text: string): void;
  /** The composer has the focus: a send may follow. */
  prepareTurn(): void;
  send(text: string, options?: SendOptions): Promise<SendAnswer>;
  stop(): void;
  regenerate(options?: { thinking?: boolean }): Promise<SendAnswer>;
  newSession(options?: { title?: string; privateTitle?: boolean; activate?: boolean }): string;
  renameSession(id: string, title: string): void;
  archiveSession(id: string, archived: boolean): void;
  deleteSession(id: string, options?: { silent?: boolean }): void;
  restoreSession(id: string, options?: { activate?: boolean }): void;
  purgeSession(id: string): void;
  restoreSessionExact(session: ChatSession): void;
  pushUiBatch(text: string, displays: ReceiptCard[], sessionId?: string): void;
  pushBrief(kind: string, time: string): void;
  markToolUndone(messageId: string, outcome?: UndoOutcome): void;
  markToolUndoneByCall(sessionId: string, callId: string, outcome?: UndoOutcome): void;
  setToolOpen(messageId: string, open: boolean): void;
  answerAsk(messageId: string, picked: string[]): void;
  decideDraft(messageId: string, accepted: boolean, final?: Draft): void;
  applyTitle(sessionId: string, title: string): void;
  flushChat(): Promise<void>;
}

/** What the turn runner uses of the store. */
export interface ChatInternals {
  api: StoreApi<ChatState>;
  deps: ChatDeps;
  nextId(): string;
  session(id: string): ChatSession | undefined;
  editSession(id: string, fn: (s: ChatSession) => ChatSession): void;
  editMessage(sessionId: string, messageId: string, fn: (m: ChatMessage) => ChatMessage): void;
  /** Inserts before the next user message after `afterUserId`, else at the end. */
  insertIntoTurn(sessionId: string, afterUserId: string, message: ChatMessage): void;
  setBusy(sessionId: string, busy: boolean): void;
  autoTitle(sessionId: string, text: string, isPrivate: boolean): void;
  settle(sessionId: string): void;
  save(): void;
}

function localDay(ms: number): string {
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate());
}

const encoder = new TextEncoder();
const jsonBytes = (value: unknown) => encoder.encode(JSON.stringify(value)).length;

/** The stored copy of a session: its newest messages within 2 MiB, the count dropped added to `trimmed`. */
export function storedCopy(session: ChatSession, limit = SESSION_MAX_BYTES): ChatSession {
  const text = JSON.stringify(session.messages);
  if (text.length * 3 <= limit || encoder.encode(text).length <= limit) return session;
  const ms = session.messages;
  let total = 2;
  let keepFrom = 0;
  for (let i = ms.length - 1; i >= 0; i--) {
    total += jsonBytes(ms[i]) + 1;
    if (total > limit && i !== ms.length - 1) {
      keepFrom = i + 1;
      break;
    }
  }
  if (keepFrom === 0) return session;
  return { ...session, messages: ms.slice(keepFrom), trimmed: (session.trimmed ?? 0) + keepFrom };
}

function clipText(m: ChatMessage): ChatMessage {
  return m.text.length > REPLY_MAX_CHARS ? { ...m, text: m.text.slice(0, REPLY_MAX_CHARS) + CLIPPED_TAIL } : m;
}

/** A stored message as it is at a fresh start. */
export function freshStart(m: ChatMessage): ChatMessage {
  if (m.queued) return { ...settleMessage(m), queued: false, streaming: false, text: QUEUED_AT_CLOSE_TEXT };
  return settleMessage(m);
}

const live = (s: ChatSession) => !s.archived && !s.deletedAt;

export function createChatStore(deps: ChatDeps): UseBoundStore<StoreApi<ChatState>> {
  const now = () => (deps.now ?? Date.now)();
  let counter = 100;
  const nextId = () => String(++counter);
  const queue: QueueEntry[] = [];
  let sessionsQueue: ReturnType<StoreDeps["writeQueue"]> | null = null;
  let draftQueue: ReturnType<StoreDeps["writeQueue"]> | null = null;
  let draftTimer: ReturnType<typeof setTimeout> | null = null;
  let runnerScheduled = false;
  let internals!: ChatInternals;

  const api = create<ChatState>()((set, get) => {
    const writeSessions = async (sessions: ChatSession[]) => {
      if (!get().hydrated) return void console.warn("[chat] 还没读完就想写,已拦下");
      try {
        await (await deps.getRepo()).set(SESSIONS_KEY, sessions);
      } catch (e) {
        console.error("[chat] 对话保存失败", e);
        throw e;
      }
    };
    const writeDraft = async (text: string) => {
      if (!get().hydrated) return void console.warn("[chat] 还没读完就想写,已拦下");
      await (await deps.getRepo()).set(DRAFT_KEY, text);
    };

    const saveNow = (): Promise<void> => {
      let clipped = false;
      const sessions = get().sessions.map((s) => {
        if (!s.messages.some((m) => m.text.length > REPLY_MAX_CHARS)) return s;
        clipped = true;
        return { ...s, messages: s.messages.map(clipText) };
      });
      if (clipped) {
        console.warn(
          "[chat] 有回话超过本地存储上限,已截断并在正文里标注(上限 " + REPLY_MAX_CHARS + " 字,见 REPLY_MAX_CHARS)",
        );
        set({ sessions });
      }
      sessionsQueue ??= deps.writeQueue(writeSessions, "对话");
      return sessionsQueue.run(sessions.map((s) => storedCopy(s)));
    };
    const save = () => void saveNow().catch(() => {});

    const setSessions = (sessions: ChatSession[]) => set({ sessions });
    const editSession = (id: string, fn: (s: ChatSession) => ChatSession) =>
      setSessions(get().sessions.map((s) => (s.id === id ? fn(s) : s)));
    const editMessage = (sessionId: string, messageId: string, fn: (m: ChatMessage) => ChatMessage) =>
      editSession(sessionId, (s) => ({ ...s, messages: s.messages.map((m) => (m.id === messageId ? fn(m) : m)) }));
    const findMessage = (messageId: string): [ChatSession, ChatMessage] | undefined => {
      for (const s of get().sessions) {
        const m = s.messages.find((x) => x.id === messageId);
        if (m) return [s, m];
      }
      return undefined;
    };
    const append = (sessionId: string, ...messages: ChatMessage[]) =>
      editSession(sessionId, (s) => ({
        ...s,
        messages: [...s.messages, ...messages],
        startedAt: s.startedAt ?? now(),
        updatedAt: now(),
      }));
    const blank = (title = NEW_SESSION_TITLE): ChatSession => ({ id: nextId(), title, titleAuto: true, messages: [] });

    /** The first live session, else a new one at the front. */
    const liveActive = (sessions: ChatSession[]): { sessions: ChatSession[]; activeId: string } => {
      const first = sessions.find(live);
      if (first) return { sessions, activeId: first.id };
      const fresh = blank();
      return { sessions: [fresh, ...sessions], activeId: fresh.id };
    };

    const autoTitle = (sessionId: string, text: string, isPrivate: boolean) =>
      editSession(sessionId, (s) => {
        if (s.titleAuto === false || s.messages.filter((m) => m.role === "user").length !== 1) return s;
        return { ...s, title: cutChars(text, AUTO_TITLE_CHARS), titlePrivate: isPrivate, titleAuto: true };
      });

    const setBusy = (sessionId: string, busy: boolean) => {
      const ids = get().busyIds.filter((id) => id !== sessionId);
      if (busy) ids.push(sessionId);
      set({ busyIds: ids, sending: ids.length > 0, sendingSessionId: ids[ids.length - 1] ?? null });
      if (!busy) scheduleRunner();
    };

    const hasPendingCard = (s: ChatSession) =>
      s.messages.some((m) => (m.draftState === "pending" && m.confirmId) || m.ask?.state === "pending");

    const scheduleRunner = () => {
      if (runnerScheduled || queue.length === 0) return;
      runnerScheduled = true;
      queueMicrotask(() => {
        runnerScheduled = false;
        runQueue();
      });
    };

    const runQueue = () => {
      const started = new Set<string>();
      for (const entry of [...queue]) {
        if (get().busyIds.includes(entry.sessionId) || started.has(entry.sessionId)) continue;
        queue.splice(queue.indexOf(entry), 1);
        const session = get().sessions.find((s) => s.id === entry.sessionId);
        const placeholder = session?.messages.find((m) => m.id === entry.botId);
        if (!session || !placeholder?.queued) continue;
        if (!live(session)) {
          editMessage(session.id, entry.botId, (m) => ({ ...m, queued: false, text: QUEUED_GONE_TEXT }));
          save();
          continue;
        }
        started.add(entry.sessionId);
        get()
          .send(entry.text, { private: entry.private, thinking: entry.thinking, queued: entry })
          .catch((e) => {
            console.error("[chat] 排队回合启动失败", e);
            editMessage(entry.sessionId, entry.botId, (m) => ({
              ...m,
              queued: false,
              streaming: false,
              text: QUEUED_FAILED_TEXT,
            }));
            save();
            scheduleRunner();
          });
      }
    };

    internals = {
      api: undefined as unknown as StoreApi<ChatState>,
      deps,
      nextId,
      session: (id) => get().sessions.find((s) => s.id === id),
      editSession,
      editMessage,
      insertIntoTurn(sessionId, afterUserId, message) {
        editSession(sessionId, (s) => {
          const at = s.messages.findIndex((m) => m.id === afterUserId);
          const next = at < 0 ? -1 : s.messages.findIndex((m, i) => i > at && m.role === "user");
          const messages = [...s.messages];
          if (next < 0) messages.push(message);
          else messages.splice(next, 0, message);
          return { ...s, messages, updatedAt: now() };
        });
      },
      setBusy,
      autoTitle,
      settle: (sessionId) => editSession(sessionId, (s) => ({ ...s, messages: s.messages.map(settleMessage) })),
      save,
    };

    const refuseTooLong = (text: string) => {
      if (text.length <= SEND_MAX_CHARS) return false;
      deps.toast({ text: TOO_LONG_TOAST, icon: "bell" });
      return true;
    };

    const waiting = (messageId: string, found: [ChatSession, ChatMessage]) => {
      editMessage(found[0].id, messageId, (m) => ({
        ...m,
        ...(m.ask ? { ask: { ...m.ask, state: "interrupted" as const } } : {}),
        ...(m.draft ? { draftState: "interrupted" as const } : {}),
      }));
      deps.toast({ text: NOTHING_WAITS_TOAST, icon: "bell" });
      save();
    };

    const markUndone = (sessionId: string, message: ChatMessage, outcome: UndoOutcome) => {
      const reverted = outcome.reverted ?? "all";
      if (message.tool) {
        const undoneAs: UndoneAs | undefined =
          reverted === "all"
            ? undefined
            : { reverted, detail: outcome.detail, ...(outcome.because ? { because: outcome.because } : {}) };
        editMessage(sessionId, message.id, (m) => ({
          ...m,
          tool: { ...m.tool!, undone: true, ...(undoneAs ? { undoneAs } : {}) },
        }));
        save();
      }
      if (message.tool?.callId) deps.noteUndone?.(sessionId, message.tool.callId, { ...outcome, reverted });
    };

    return {
      sessions: [],
      activeId: "s1",
      busyIds: [],
      sending: false,
      sendingSessionId: null,
      hydrated: false,
      draft: "",
      draftRevision: 0,

      async hydrate() {
        let repo: Awaited<ReturnType<StoreDeps["getRepo"]>>;
        let storedDraft: unknown;
        let stored: unknown;
        let audit: unknown;
        try {
          repo = await deps.getRepo();
          const keys = [DRAFT_KEY, SESSIONS_KEY, TRIM_AUDIT_KEY];
          [storedDraft, stored, audit] = await Promise.all(keys.map((k) => repo.get(k)));
        } catch (e) {
          console.error(readFailedText("chat"), e);
          return;
        }
        if (get().draftRevision === 0 && get().draft === "" && typeof storedDraft === "string" && storedDraft !== "")
          set({ draft: storedDraft });
        const list = Array.isArray(stored)
          ? (stored as ChatSession[]).filter((s) => s && typeof s.id === "string")
          : null;
        if (audit == null)
          void repo
            .set(TRIM_AUDIT_KEY, { since: new Date(now()).toISOString(), trusted: !list || list.length === 0 })
            .catch(() => {});
        if (!list) {
          set({ sessions: [{ id: "s1", title: DEFAULT_SESSION_TITLE, messages: [] }], activeId: "s1", hydrated: true });
          save();
          return;
        }
        for (const s of list) {
          for (const id of [s.id, ...(s.messages ?? []).map((m) => m.id)]) {
            const n = /^\d+$/.test(id ?? "") ? Number(id) : NaN;
            if (Number.isSafeInteger(n)) counter = Math.max(counter, n);
          }
        }
        const cutoff = now() - PURGE_AFTER_DAYS * DAY_MS;
        const kept = list
          .filter((s) => !s.deletedAt || !(Date.parse(s.deletedAt) < cutoff))
          .map((s) => ({ ...s, messages: (s.messages ?? []).map(freshStart) }));
        set({ ...liveActive(kept), hydrated: true });
        if (kept.length !== list.length || get().sessions.length !== kept.length) save();
      },

      setActive(id) {
        if (get().sessions.some((s) => s.id === id)) set({ activeId: id });
      },

      prepareTurn() {
        deps.prepareTurn?.();
      },

      setDraft(text) {
        set({ draft: text, draftRevision: get().draftRevision + 1 });
        if (draftTimer) clearTimeout(draftTimer);
        draftTimer = setTimeout(() => {
          draftTimer = null;
          draftQueue ??= deps.writeQueue(writeDraft, "对话草稿");
          void draftQueue.run(get().draft).catch(() => {});
        }, DRAFT_SAVE_MS);
      },

      async send(text, options = {}) {
        if (!options.queued && refuseTooLong(text)) return false;
        const prefs = deps.prefs();
        const thinking = options.thinking ?? prefs.thinkingEnabled;
        const isPrivate = options.private ?? prefs.privacyMode;
        const sessionId = options.queued?.sessionId ?? get().activeId;
        const session = get().sessions.find((s) => s.id === sessionId);
        const queuedHere = queue.some((e) => e.sessionId === sessionId);
        if (!options.queued && (get().busyIds.includes(sessionId) || queuedHere)) {
          const userId = nextId();
          const botId = nextId();
          const mark = isPrivate ? { private: true } : {};
          const placeholder = session && hasPendingCard(session) ? QUEUED_BEHIND_CARD_TEXT : QUEUED_TEXT;
          append(
            sessionId,
            { id: userId, role: "user", text, ...mark },
            { id: botId, role: "assistant", text: placeholder, queued: true, ...mark },
          );
          autoTitle(sessionId, text, isPrivate);
          queue.push({ sessionId, text, private: isPrivate, thinking, userId, botId });
          save();
          scheduleRunner();
          return true;
        }
        if (!deps.runTurn) return false;
        return deps.runTurn({ sessionId, text, private: isPrivate, thinking, queued: options.queued }, internals);
      },

      stop() {
        const id = get().activeId;
        deps.stopTurn?.(id);
        internals.settle(id);
        save();
      },

      async regenerate(options = {}) {
        const id = get().activeId;
        if (get().busyIds.includes(id) || queue.some((e) => e.sessionId === id)) return false;
        const session = get().sessions.find((s) => s.id === id);
        if (!session) return false;
        let at = -1;
        for (let i = session.messages.length - 1; i >= 0 && at < 0; i--)
          if (session.messages[i].role === "user") at = i;
        if (at < 0) return false;
        const user = session.messages[at];
        if (refuseTooLong(user.text)) return false;
        editSession(id, (s) => ({ ...s, messages: s.messages.slice(0, at) }));
        deps.forgetFrom?.(id, user.id);
        return get().send(user.text, { private: user.private === true, thinking: options.thinking });
      },

      newSession(options = {}) {
        const given = options.title?.trim();
        const session: ChatSession = given
          ? {
              id: nextId(),
              title: cutChars(given, TITLE_MAX),
              titleAuto: false,
              ...(options.privateTitle ? { titlePrivate: true } : {}),
              messages: [],
            }
          : blank();
        setSessions([session, ...get().sessions]);
        if (options.activate !== false) set({ activeId: session.id });
        save();
        return session.id;
      },

      renameSession(id, title) {
        editSession(id, (s) => ({
          ...s,
          title: cutChars(title, TITLE_MAX) || s.title,
          titleAuto: false,
          titlePrivate: false,
        }));
        save();
      },

      archiveSession(id, archived) {
        editSession(id, (s) => ({ ...s, archived }));
        if (get().activeId === id && archived) set(liveActive(get().sessions));
        save();
      },

      deleteSession(id, options = {}) {
        const session = get().sessions.find((s) => s.id === id);
        if (!session) return;
        const wasActive = get().activeId === id;
        editSession(id, (s) => ({ ...s, deletedAt: new Date(now()).toISOString() }));
        if (wasActive) set(liveActive(get().sessions));
        save();
        if (options.silent) return;
        deps.toast({
          text: deletedToast(session.title),
          icon: "undo",
          actionLabel: "撤销",
          undo: true,
          onAction: () => get().restoreSession(id, { activate: wasActive }),
        });
      },

      restoreSession(id, options = {}) {
        if (!get().sessions.some((s) => s.id === id)) return;
        editSession(id, (s) => {
          const rest = { ...s };
          delete rest.deletedAt;
          return rest;
        });
        if (options.activate) set({ activeId: id });
        save();
      },

      purgeSession(id) {
        const session = get().sessions.find((s) => s.id === id);
        if (!session) return;
        let sessions = get().sessions.filter((s) => s.id !== id);
        if (sessions.length === 0) sessions = [blank()];
        const activeId = sessions.some((s) => s.id === get().activeId) ? get().activeId : sessions[0].id;
        set({ sessions, activeId });
        save();
        deps.toast({
          text: purgedToast(session.title),
          icon: "undo",
          actionLabel: "撤销",
          undo: true,
          onAction: () => get().restoreSessionExact(session),
        });
      },

      restoreSessionExact(session) {
        if (get().sessions.some((s) => s.id === session.id)) return;
        setSessions([session, ...get().sessions]);
        save();
      },

      pushUiBatch(text, displays, sessionId) {
        const target = sessionId && get().sessions.some((s) => s.id === sessionId) ? sessionId : get().activeId;
        const turnId = crypto.randomUUID();
        const cards: ChatMessage[] = displays.map((display) => ({
          id: nextId(),
          role: "assistant",
          text: "",
          tool: {
            status: "done",
            name: "item",
            turnId,
            batchTotal: displays.length,
            display: deps.withUndoExpectation ? deps.withUndoExpectation(display) : display,
            at: now(),
          },
        }));
        append(target, ...(text ? [{ id: nextId(), role: "assistant" as const, text }] : []), ...cards);
        save();
      },

      pushBrief(kind, time) {
        const id = get().activeId;
        const today = localDay(now());
        const session = get().sessions.find((s) => s.id === id);
        if (!session || session.messages.some((m) => m.brief?.kind === kind && m.briefDay === today)) return;
        append(id, { id: nextId(), role: "assistant", text: "", brief: { kind, time }, briefDay: today });
        save();
      },

      markToolUndone(messageId, outcome = {}) {
        const found = findMessage(messageId);
        if (found) markUndone(found[0].id, found[1], outcome);
      },

      markToolUndoneByCall(sessionId, callId, outcome = {}) {
        const session = get().sessions.find((s) => s.id === sessionId);
        const card = session?.messages.filter((m) => m.tool?.callId === callId).pop();
        if (card) return markUndone(sessionId, card, outcome);
        deps.noteUndone?.(sessionId, callId, { ...outcome, reverted: outcome.reverted ?? "all" });
      },

      setToolOpen(messageId, open) {
        const found = findMessage(messageId);
        if (!found?.[1].tool) return;
        editMessage(found[0].id, messageId, (m) => ({ ...m, tool: { ...m.tool!, open } }));
        save();
      },

      answerAsk(messageId, picked) {
        const found = findMessage(messageId);
        const ask = found?.[1].ask;
        if (!found || !ask || ask.state !== "pending") return;
        const answered = picked.length > 0;
        const delivered = deps.answerAsk?.(ask.id, answered ? { answered, picked } : { answered }) ?? false;
        if (!delivered) return waiting(messageId, found);
        editMessage(found[0].id, messageId, (m) => ({
          ...m,
          ask: { ...ask, state: answered ? "answered" : "skipped", picked },
        }));
        save();
      },

      decideDraft(messageId, accepted, final) {
        const found = findMessage(messageId);
        if (!found) return;
        const [session, message] = found;
        if (message.draftState && message.draftState !== "pending") return;
        const draft = final ?? message.draft;
        if (message.confirmId) {
          const delivered =
            deps.answerConfirm?.(message.confirmId, accepted ? { accepted, final: draft } : { accepted }) ?? false;
          if (!delivered) return waiting(messageId, found);
        } else if (accepted && draft) {
          if (draft.kind === "memory") {
            const factId = deps.addMemory?.(draft.title) ?? null;
            if (deps.prefs().privacyMode)
              deps.toast({
                text: "记住了 —— 这条以后会随对话发给云端;不想的话点撤销",
                icon: "check",
                actionLabel: "撤销",
                undo: true,
                onAction: () => factId && deps.removeMemory?.(factId),
              });
            else deps.toast({ text: "已记住,可在 设置 · AI 与隐私 查看和管理", icon: "check" });
          } else deps.addDraft?.(draft);
        }
        editMessage(session.id, messageId, (m) => ({
          ...m,
          draftState: accepted ? "accepted" : "dismissed",
          ...(draft ? { draft } : {}),
        }));
        save();
      },

      applyTitle(sessionId, title) {
        const session = get().sessions.find((s) => s.id === sessionId);
        if (!session || session.titleAuto !== true || session.deletedAt) return;
        editSession(sessionId, (s) => ({
          ...s,
          title: cutChars(title, TITLE_MAX),
          titleAuto: false,
          titlePrivate: false,
        }));
        save();
      },

      async flushChat() {
        if (draftTimer) {
          clearTimeout(draftTimer);
          draftTimer = null;
        }
        draftQueue ??= deps.writeQueue(writeDraft, "对话草稿");
        await Promise.all([saveNow(), draftQueue.run(get().draft)]);
      },
    };
  });
  internals.api = api;
  return api;
}
