// One turn of the chat store: the messages it adds, the streamed reply under the visible-text
// guard, tool and confirmation cards, and how the turn ends (stop note, fallback, error notice).
import { parseQuickAdd } from "../../planner/quickAdd";
import type { ChatInternals, SendAnswer, TurnStart } from "../chat/chatStore";
import { cutChars, type ChatMessage, type ChatSession } from "../chat/types";
import type { Draft } from "../draft";
import {
  visibleTextGuard,
  withheldLog,
  WITHHELD_TEXT,
  WITHHELD_THINKING,
  type GuardContext,
} from "../guard/visibleText";
import type { Registries } from "../repo/registries";
import { ruleReply, simulateTyping, type TypingClock } from "../ruleReply";
import type { ReceiptCard } from "../tools/results";
import {
  failureText,
  FALLBACK_PROTOCOL,
  FALLBACK_QUERIED,
  FALLBACK_SILENT,
  NOT_LOADED_TOAST,
  retryAllowed,
  stopNote,
  THINKING_MAX,
  WITHHELD_THINKING_CAP,
} from "./notices";
import { HISTORY_LIMIT, TurnError, type HistoryMessage, type TurnRunner } from "./runner";

export const GUARD_EVERY = 256;
const WRITING_TOOLS = new Set(["item", "slot", "memory", "reminder"]);
const QUIET_ACTIONS = new Set(["query", "search"]);
const FIRST_MSG_KEY = "nysk_first_msg";

export interface ChatTurnDeps {
  runner: TurnRunner;
  registries: Registries;
  /** A cloud service address is configured. */
  cloudConfigured(): boolean;
  /** The application's offline flag. */
  offline(): boolean;
  privacyMode(): boolean;
  refreshAccount?(): Promise<boolean>;
  signOut?(): void;
  syncAccount?(): void;
  track?(name: string, props: Record<string, unknown>): void;
  firstToken?(): void;
  reportAiError?(code: string, source: string): void;
  /** Pushes an undo entry for a receipt (the receipt's own undo); answers nothing. */
  onReceipt?(sessionId: string, messageId: string, display: ReceiptCard): void;
  withUndoExpectation?(display: ReceiptCard): ReceiptCard;
  typingClock?: TypingClock;
  storage?: Pick<Storage, "getItem" | "setItem">;
  now?(): number;
}

/** The conversation a new cache entry starts from: undone cards as notes, then the last 24 texts. */
export function historyOf(messages: readonly ChatMessage[]): HistoryMessage[] {
  const out: HistoryMessage[] = [];
  for (const m of messages) {
    const tool = m.tool;
    if (tool?.undone && !m.text) {
      const title = tool.display?.title || tool.name;
      const as = tool.undoneAs;
      const text = !as
        ? "(卡片「" + title + "」那一步,用户后来撤销了 —— 它已经不作数,以现在的数据为准)"
        : as.reverted === "some"
          ? "(卡片「" +
            title +
            "」那一步,用户后来撤销了,但只改回了一部分 —— " +
            (as.detail ?? "") +
            ";以现在的数据为准)"
          : "(卡片「" +
            title +
            "」那一步,用户后来点了撤销,但什么都没有改回 —— " +
            (as.detail ?? "") +
            ";以现在的数据为准)";
      out.push({ role: "assistant", text, private: m.private !== false });
      continue;
    }
    if (!m.text || m.streaming || m.queued) continue;
    out.push({ role: m.role, text: m.text, ...(m.private ? { private: true } : {}) });
  }
  return out.slice(-HISTORY_LIMIT);
}

const isFinishedChange = (m: ChatMessage) =>
  m.tool?.status === "done" && !QUIET_ACTIONS.has(String(m.tool.display?.action ?? "")) && !m.tool.display?.declined;

export function createChatTurn(deps: ChatTurnDeps) {
  const now = () => (deps.now ?? Date.now)();
  const storage = () => deps.storage ?? (typeof localStorage === "undefined" ? undefined : localStorage);

  return async function runTurn(turn: TurnStart, chat: ChatInternals): Promise<SendAnswer> {
    const { sessionId, text } = turn;
    const state = chat.api.getState();
    const track = (name: string, props: Record<string, unknown>) => deps.track?.(name, props);
    const store = storage();
    if (store && store.getItem(FIRST_MSG_KEY) !== "1") {
      store.setItem(FIRST_MSG_KEY, "1");
      track("chat_first_message", { channel: deps.privacyMode() ? "local" : "cloud" });
    }
    if (!chat.session(sessionId)) {
      console.warn("[chat] 这一轮的会话不在列表里,先补建一个");
      chat.api.setState({
        sessions: [
          { id: sessionId, title: "新的对话", titleAuto: true, messages: [] },
          ...chat.api.getState().sessions,
        ],
      });
    }
    if (!state.hydrated) chat.deps.toast({ text: NOT_LOADED_TOAST, icon: "bell" });

    const isPrivate = turn.private;
    const mark = isPrivate ? { private: true } : {};
    const start = now();
    let userId: string;
    let botId: string;
    const before = chat.session(sessionId)!.messages;
    const priorUserTurns = before.filter((m) => m.role === "user").map((m) => m.text);
    if (turn.queued) {
      userId = turn.queued.userId;
      botId = turn.queued.botId;
      chat.editMessage(sessionId, userId, (m) => ({ ...m, timing: { start } }));
      chat.editMessage(sessionId, botId, (m) => ({ ...m, text: "", queued: false, streaming: true }));
    } else {
      userId = chat.nextId();
      botId = chat.nextId();
      chat.editSession(sessionId, (s) => ({
        ...s,
        messages: [
          ...s.messages,
          { id: userId, role: "user", text, ...mark, timing: { start } },
          { id: botId, role: "assistant", text: "", streaming: true, ...mark },
        ],
        startedAt: s.startedAt ?? start,
        updatedAt: start,
      }));
    }
    chat.setBusy(sessionId, true);
    chat.autoTitle(sessionId, text, isPrivate);
    const finish = (answer: SendAnswer) => {
      chat.setBusy(sessionId, false);
      chat.save();
      return answer;
    };

    if (deps.offline()) {
      const parsed = parseQuickAdd(text).draft;
      const when = parsed.startAt ?? parsed.dueAt;
      const squash = (s: string) => s.replace(/\s+/g, "");
      if (when && squash(parsed.title ?? "") !== squash(text)) {
        chat.editMessage(sessionId, botId, (m) => ({
          ...m,
          streaming: false,
          offlineForm: {
            title: parsed.title || cutChars(text, 40),
            startAt: when,
            ...(parsed.ambiguous ? { ambiguous: parsed.ambiguous } : {}),
          },
        }));
        return finish(true);
      }
    }

    if (!deps.cloudConfigured()) {
      const reply = ruleReply(text, (t) => parseQuickAdd(t).draft as Draft);
      const controller = new AbortController();
      for await (const piece of simulateTyping(reply.text, controller.signal, deps.typingClock))
        chat.editMessage(sessionId, botId, (m) => ({ ...m, text: m.text + piece }));
      chat.editMessage(sessionId, botId, (m) => ({
        ...m,
        streaming: false,
        ...(reply.draft ? { draft: reply.draft, draftState: "pending" as const } : {}),
      }));
      return finish(true);
    }

    // ---- a model turn ----
    const turnIds = new Set<string>([botId]);
    const cardOf = new Map<string, string>();
    let currentId = botId;
    let replies = 0;
    let plannedInReply = 0;
    let streamed = "";
    let checked = -1;
    let thinking = "";
    let thinkingCapped = false;
    let thinkStart = 0;
    let lastThink = 0;
    let withheld = false;
    let protocolWrite = false;
    let writeNoCard = false;
    let toolCalls = 0;
    let firstToken = false;
    let reasoningReply: number | undefined;
    let guard: GuardContext = { userText: text, promptCorpus: [], identifiers: [], priorUserTurns };

    const cur = () => chat.session(sessionId)?.messages.find((m) => m.id === currentId);
    const edit = (id: string, fn: (m: ChatMessage) => ChatMessage) => chat.editMessage(sessionId, id, fn);
    const insert = (m: ChatMessage) => chat.insertIntoTurn(sessionId, userId, m);
    const stoppedNow = () => deps.runner.wasStopped(sessionId);

    const withhold = (reason: string, chars: number) => {
      withheld = true;
      track("reply_withheld", { reason, chars });
      console.warn(withheldLog(reason, chars));
      for (const id of turnIds) edit(id, (m) => ({ ...m, text: "" }));
      edit(currentId, (m) => ({ ...m, text: WITHHELD_TEXT }));
    };
    const check = () => {
      if (withheld) return false;
      const verdict = visibleTextGuard(streamed, guard);
      if (verdict.ok) return true;
      withhold(verdict.reason, verdict.chars);
      return false;
    };
    const firstTokenSeen = () => {
      if (firstToken) return;
      firstToken = true;
      track("perf_first_token", { ms: now() - start });
      deps.firstToken?.();
    };

    const unregisterConfirm = deps.registries.registerConfirmHandler((confirmId, draft) => {
      const id = chat.nextId();
      turnIds.add(id);
      insert({
        id,
        role: "assistant",
        text: "",
        draft,
        draftState: "pending",
        confirmId,
        sourceText: cutChars(text, 200),
        ...mark,
      });
      chat.save();
    }, sessionId);
    const unregisterAsk = deps.registries.registerAskHandler((askId, question, options, multi) => {
      const id = chat.nextId();
      turnIds.add(id);
      insert({
        id,
        role: "assistant",
        text: "",
        ask: { id: askId, question, options, multi, state: "pending" },
        ...mark,
      });
      chat.save();
    }, sessionId);

    const session = chat.session(sessionId)!;
    const userIndex = session.messages.findIndex((m) => m.id === userId);
    const history = historyOf(session.messages.slice(0, Math.max(0, userIndex)));
    const titleAuto = session.titleAuto === true;

    let answer: SendAnswer;
    try {
      await deps.runner.runChatTurn(
        text,
        {
          onGuardArmed(armed) {
            guard = { ...guard, ...armed };
          },
          onAssistantStart() {
            streamed = "";
            checked = -1;
            thinking = "";
            thinkingCapped = false;
            plannedInReply = 0;
            replies++;
            if (replies > 1) {
              const id = chat.nextId();
              turnIds.add(id);
              insert({ id, role: "assistant", text: "", streaming: true, ...mark });
              currentId = id;
            }
          },
          onDelta(delta) {
            if (stoppedNow() || withheld) return;
            firstTokenSeen();
            streamed += delta;
            if (checked < 0 || streamed.length - checked >= GUARD_EVERY) {
              checked = streamed.length;
              if (!check()) return;
            }
            edit(currentId, (m) => ({ ...m, text: m.text + delta }));
          },
          onThinking(delta) {
            if (!delta || stoppedNow() || withheld || thinkingCapped) return;
            firstTokenSeen();
            const t = now();
            if (!thinkStart) thinkStart = t;
            lastThink = t;
            thinking += delta;
            if (thinking.length > THINKING_MAX) {
              thinking = thinking.slice(0, THINKING_MAX) + WITHHELD_THINKING_CAP;
              thinkingCapped = true;
            }
            const verdict = visibleTextGuard(thinking, guard);
            if (!verdict.ok) {
              thinkingCapped = true;
              track("reply_withheld", { reason: verdict.reason, chars: verdict.chars });
              thinking = WITHHELD_THINKING;
            }
            edit(currentId, (m) => ({ ...m, thinking, thinkingMs: lastThink - thinkStart }));
          },
          onToolPlan(count) {
            plannedInReply = count;
            toolCalls += count;
          },
          onAssistantEnd(reasoning) {
            if (streamed.length !== checked) check();
            reasoningReply = reasoning;
            edit(currentId, (m) => ({
              ...m,
              ...(thinkStart ? { thinkingMs: lastThink - thinkStart } : {}),
              ...(reasoning !== undefined ? { reasoningTokens: reasoning } : {}),
              beforeTools: plannedInReply > 0 && m.text.trim() !== "",
              streaming: false,
            }));
          },
          onToolStart(callId, name) {
            const id = chat.nextId();
            turnIds.add(id);
            cardOf.set(callId, id);
            insert({
              id,
              role: "assistant",
              text: "",
              private: true,
              tool: { status: "running", name, turnId: botId, batchTotal: plannedInReply, callId },
            });
          },
          onToolArgs(callId, _name, args) {
            const id = cardOf.get(callId);
            if (id) edit(id, (m) => ({ ...m, tool: { ...m.tool!, args } }));
          },
          onToolInterrupted(callId) {
            const id = cardOf.get(callId);
            if (id)
              edit(id, (m) =>
                m.tool?.status === "running" ? { ...m, tool: { ...m.tool, status: "interrupted" } } : m,
              );
          },
          onToolProtocol(callId, name, errorText, userMessage) {
            const id = cardOf.get(callId);
            if (id)
              edit(id, (m) => ({
                ...m,
                tool: {
                  ...m.tool!,
                  status: "protocol",
                  error: errorText,
                  ...(userMessage ? { errorForUser: userMessage } : {}),
                },
              }));
            if (WRITING_TOOLS.has(name)) protocolWrite = true;
          },
          onToolEnd(callId, name, display, failed, userText) {
            const id = cardOf.get(callId);
            if (!id) return;
            const card = chat.session(sessionId)?.messages.find((m) => m.id === id);
            const shown = display && deps.withUndoExpectation ? deps.withUndoExpectation(display) : display;
            if (card?.tool && card.tool.status !== "running") {
              edit(id, (m) => ({
                ...m,
                tool: {
                  ...m.tool!,
                  ...(shown && !m.tool!.display ? { display: shown } : {}),
                  ...(failed && !m.tool!.error ? { error: userText } : {}),
                },
              }));
              return;
            }
            if (failed) {
              edit(id, (m) => ({
                ...m,
                tool: { ...m.tool!, status: "failed", error: userText, errorForUser: userText, at: now() },
              }));
              return;
            }
            edit(id, (m) => ({
              ...m,
              tool: { ...m.tool!, status: "done", ...(shown ? { display: shown } : {}), at: now() },
            }));
            if (shown && !shown.declined) {
              if (shown.undo) deps.onReceipt?.(sessionId, id, shown);
              const accepted = chat
                .session(sessionId)
                ?.messages.filter((m) => turnIds.has(m.id) && m.draftState === "accepted" && !m.absorbed)
                .pop();
              if (accepted) edit(accepted.id, (m) => ({ ...m, absorbed: true }));
            }
            if (!shown && WRITING_TOOLS.has(name)) writeNoCard = true;
          },
        },
        {
          sessionId,
          userMessageId: userId,
          sessionTitle: session.title,
          private: isPrivate,
          thinking: turn.thinking,
          history,
          ...(titleAuto ? { onTitle: (title: string) => chat.api.getState().applyTitle(sessionId, title) } : {}),
        },
      );
      answer = complete();
    } catch (error) {
      answer = await fail(error);
    } finally {
      unregisterConfirm();
      unregisterAsk();
      const stopped = stoppedNow();
      track("chat_turn_end", {
        outcome: firstToken ? "first_token" : stopped ? "stopped_before_first_token" : "no_first_token",
        ...(stopped && firstToken ? { stopped_after: true } : {}),
      });
      edit(userId, (m) => ({
        ...m,
        timing: {
          start,
          end: now(),
          ...(lastThink ? { thought: lastThink } : {}),
          ...(turn.thinking && replies > 0 ? { thinkingRequested: true } : {}),
        },
      }));
      chat.settle(sessionId);
      chat.setBusy(sessionId, false);
      chat.save();
    }
    return answer;

    function turnMessages(): ChatMessage[] {
      return chat.session(sessionId)?.messages.filter((m) => turnIds.has(m.id)) ?? [];
    }
    function counts() {
      const ms = turnMessages();
      return { n: ms.filter(isFinishedChange).length, m: ms.filter((m) => m.tool?.status === "failed").length };
    }
    function dropEmpty() {
      const empty = new Set(
        turnMessages()
          .filter(
            (m) =>
              !m.text &&
              !m.thinking &&
              !m.reasoningTokens &&
              !m.draft &&
              !m.tool &&
              !m.ask &&
              !m.brief &&
              !m.offlineForm,
          )
          .map((m) => m.id),
      );
      empty.delete(currentId);
      if (empty.size)
        chat.editSession(sessionId, (s: ChatSession) => ({
          ...s,
          messages: s.messages.filter((m) => !empty.has(m.id)),
        }));
    }
    function complete(): SendAnswer {
      if (streamed.length !== checked) check();
      chat.settle(sessionId);
      const stopped = stoppedNow();
      const { n, m } = counts();
      if (stopped) {
        const note = stopNote(n, m);
        edit(currentId, (x) =>
          x.text ? { ...x, stopped: true, stopNote: note } : { ...x, stopped: true, text: note },
        );
        dropEmpty();
        deps.syncAccount?.();
        return "stopped";
      }
      const ms = turnMessages();
      const spoke = ms.some((x) => x.role === "assistant" && x.text.trim() !== "" && !x.beforeTools && !x.tool);
      const shows = ms.some(
        (x) =>
          (x.draft && !x.absorbed) ||
          x.ask ||
          x.brief ||
          x.offlineForm ||
          isFinishedChange(x) ||
          x.tool?.status === "failed",
      );
      if (!spoke && !shows) {
        const line = toolCalls > 0 ? (protocolWrite ? FALLBACK_PROTOCOL : FALLBACK_QUERIED) : FALLBACK_SILENT;
        const current = cur();
        if (current?.beforeTools && current.text) {
          const id = chat.nextId();
          turnIds.add(id);
          insert({ id, role: "assistant", text: line, ...mark });
        } else edit(currentId, (x) => ({ ...x, text: line }));
      }
      dropEmpty();
      deps.syncAccount?.();
      void reasoningReply;
      return true;
    }
    async function fail(error: unknown): Promise<SendAnswer> {
      const code = error instanceof TurnError ? error.code : error instanceof Error ? error.message : String(error);
      const stopped = stoppedNow();
      let refreshed = false;
      if (!stopped && code.includes("AUTH_EXPIRED")) {
        refreshed = (await deps.refreshAccount?.().catch(() => false)) ?? false;
        if (!refreshed) deps.signOut?.();
      }
      chat.settle(sessionId);
      const { n, m } = counts();
      const cards = turnMessages().filter((x) => x.tool);
      const nothingChanged =
        !writeNoCard &&
        cards.every((x) => x.tool!.status === "protocol" || (x.tool!.status === "done" && !isFinishedChange(x)));
      const notice = failureText({ n, m, stopped, refreshed, code, nothingChanged });
      if (!(n > 0 || refreshed || stopped)) deps.reportAiError?.(code, "cloud");
      const failure = stopped
        ? undefined
        : {
            detail: cutChars((code || String(error)).trim(), 300),
            retry: n === 0 && (refreshed || retryAllowed(code)),
          };
      const current = cur();
      if (stopped) {
        const note = stopNote(n, m);
        edit(currentId, (x) =>
          x.text ? { ...x, stopped: true, stopNote: note } : { ...x, stopped: true, text: note },
        );
      } else if (current && current.text) {
        const id = chat.nextId();
        turnIds.add(id);
        insert({ id, role: "assistant", text: notice, ...(failure ? { failure } : {}), ...mark });
      } else edit(currentId, (x) => ({ ...x, text: notice, ...(failure ? { failure } : {}) }));
      dropEmpty();
      return stopped ? "stopped" : n > 0 ? "partial" : false;
    }
  };
}
