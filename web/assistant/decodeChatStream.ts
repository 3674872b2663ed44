// Turns a streamed chat-completions reply (server-sent events) into assistant-message events.
import {
  newAssistantMessage,
  type AssistantMessage,
  type AssistantMessageEvent,
  type TextBlock,
  type ThinkingBlock,
  type ToolCallBlock,
} from "./messages";

export const INTERRUPTED_CUT = "STREAM_INTERRUPTED: 上游没说完就断了";
export const INTERRUPTED_TOOLS = "STREAM_INTERRUPTED: 工具调用未完整返回";
export const INTERRUPTED_NO_TEXT = "STREAM_INTERRUPTED: 输出额度用尽，未返回正文";
export const INTERRUPTED_ARGS = "STREAM_INTERRUPTED: 工具参数未完整返回";
export const INTERRUPTED_INVALID = "STREAM_INTERRUPTED: 工具名称或参数无效";

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Error text of a failed response: HTTP_<status>, or the body's code[/reason][: message]. */
export async function httpErrorText(response: Response): Promise<string> {
  let text = "HTTP_" + response.status;
  let body: unknown;
  try {
    body = parseJson(await response.text());
  } catch {
    body = undefined;
  }
  if (isObject(body)) {
    if (body.code !== undefined && body.code !== null && body.code !== "") {
      text = String(body.code);
      if (body.reason !== undefined && body.reason !== null && body.reason !== "") text += "/" + String(body.reason);
    }
    if (body.message !== undefined && body.message !== null && body.message !== "") text += ": " + String(body.message);
  }
  return text;
}

function thinkingOf(delta: Json): string {
  const details = delta.reasoning_details;
  if (Array.isArray(details)) {
    const joined = details
      .filter((d) => isObject(d) && d.type === "reasoning.summary" && typeof d.summary === "string")
      .map((d) => (d as Json).summary as string)
      .join("");
    if (joined) return joined;
  }
  for (const key of ["reasoning_content", "reasoning", "reasoning_text"]) {
    const value = delta[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return "";
}

function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function randomId(): string {
  return crypto.randomUUID().slice(0, 8);
}

interface PendingCall {
  block: ToolCallBlock;
  index: number;
  args: string;
}

export async function* decodeChatStream(
  pending: Promise<Response> | Response,
  modelId: string,
  options: { signal?: AbortSignal } = {},
): AsyncGenerator<AssistantMessageEvent> {
  const signal = options.signal;
  const partial: AssistantMessage = newAssistantMessage(modelId);
  let started = false;
  const fail = (reason: "error" | "aborted", message: string): AssistantMessageEvent => {
    partial.stopReason = reason;
    partial.errorMessage = message;
    return { type: "error", reason, error: partial };
  };

  let reader: ReadableStreamDefaultReader<Uint8Array> | undefined;
  const onAbort = () => {
    reader?.cancel().catch(() => {});
  };
  try {
    const response = await pending;
    if (response.status < 200 || response.status > 299 || !response.body) {
      yield fail("error", await httpErrorText(response));
      return;
    }
    started = true;
    yield { type: "start", partial };

    let thinking: ThinkingBlock | null = null;
    let text: TextBlock | null = null;
    const calls = new Map<number, PendingCall>();
    let finishReason: string | undefined;
    let done = false;

    function* closeThinking(): Generator<AssistantMessageEvent> {
      if (!thinking) return;
      const block = thinking;
      thinking = null;
      yield { type: "thinking_end", contentIndex: partial.content.indexOf(block), content: block.thinking, partial };
    }
    function* closeText(): Generator<AssistantMessageEvent> {
      if (!text) return;
      const block = text;
      text = null;
      yield { type: "text_end", contentIndex: partial.content.indexOf(block), content: block.text, partial };
    }

    function* handle(chunk: Json): Generator<AssistantMessageEvent, boolean> {
      if (chunk.error !== undefined && chunk.error !== null) {
        const err = chunk.error;
        const message = isObject(err) && err.message !== undefined ? String(err.message) : String(err);
        yield fail("error", message);
        return true;
      }
      if (isObject(chunk.usage)) {
        const u = chunk.usage;
        const usage = partial.usage;
        if (typeof u.prompt_tokens === "number") usage.input = u.prompt_tokens;
        if (typeof u.completion_tokens === "number") usage.output = u.completion_tokens;
        const details = u.completion_tokens_details;
        if (isObject(details)) {
          const r = details.reasoning_tokens;
          if (typeof r === "number" && Number.isSafeInteger(r) && r >= 0) usage.reasoning = r;
        }
        if (typeof u.prompt_cache_hit_tokens === "number") usage.cacheRead = u.prompt_cache_hit_tokens;
        usage.totalTokens = typeof u.total_tokens === "number" ? u.total_tokens : usage.input + usage.output;
      }
      const choice = Array.isArray(chunk.choices) ? chunk.choices[0] : undefined;
      if (!isObject(choice)) return false;
      if (typeof choice.finish_reason === "string" && choice.finish_reason) finishReason = choice.finish_reason;
      const delta = isObject(choice.delta) ? choice.delta : {};

      const think = thinkingOf(delta);
      if (think) {
        yield* closeText();
        if (!thinking) {
          thinking = { type: "thinking", thinking: "" };
          partial.content.push(thinking);
          yield { type: "thinking_start", contentIndex: partial.content.length - 1, partial };
        }
        thinking.thinking += think;
        yield { type: "thinking_delta", contentIndex: partial.content.indexOf(thinking), delta: think, partial };
      }
      if (typeof delta.content === "string" && delta.content !== "") {
        yield* closeThinking();
        if (!text) {
          text = { type: "text", text: "" };
          partial.content.push(text);
          yield { type: "text_start", contentIndex: partial.content.length - 1, partial };
        }
        text.text += delta.content;
        yield { type: "text_delta", contentIndex: partial.content.indexOf(text), delta: delta.content, partial };
      }
      if (Array.isArray(delta.tool_calls) && delta.tool_calls.length > 0) {
        yield* closeThinking();
        yield* closeText();
        for (const entry of delta.tool_calls) {
          if (!isObject(entry)) continue;
          const key = typeof entry.index === "number" ? entry.index : 0;
          let call = calls.get(key);
          if (!call) {
            const id = typeof entry.id === "string" && entry.id ? entry.id : "call_" + key + "_" + randomId();
            const block: ToolCallBlock = { type: "toolCall", id, name: "", arguments: {} };
            partial.content.push(block);
            call = { block, index: partial.content.length - 1, args: "" };
            calls.set(key, call);
            yield { type: "toolcall_start", contentIndex: call.index, partial };
          } else if (typeof entry.id === "string" && entry.id) {
            call.block.id = entry.id;
          }
          const fn = isObject(entry.function) ? entry.function : {};
          if (typeof fn.name === "string") call.block.name += fn.name;
          if (typeof fn.arguments === "string" && fn.arguments !== "") {
            call.args += fn.arguments;
            yield { type: "toolcall_delta", contentIndex: call.index, delta: fn.arguments, partial };
          }
        }
      }
      return false;
    }

    reader = response.body.getReader();
    signal?.addEventListener("abort", onAbort, { once: true });
    const decoder = new TextDecoder("utf-8");
    let buffer = "";
    const processLines = function* (final: boolean): Generator<AssistantMessageEvent, boolean> {
      const lines = buffer.split("\n");
      buffer = final ? "" : (lines.pop() ?? "");
      for (const raw of lines) {
        const line = raw.trim();
        if (!line || line.startsWith(":") || !line.startsWith("data:")) continue;
        const payload = line.slice(5).trim();
        if (payload === "[DONE]") {
          done = true;
          continue;
        }
        const chunk = parseJson(payload);
        if (!isObject(chunk)) continue;
        if (yield* handle(chunk)) return true;
      }
      return false;
    };
    for (;;) {
      if (signal?.aborted) throw signal.reason ?? new DOMException("aborted", "AbortError");
      const { value, done: ended } = await reader.read();
      if (signal?.aborted) throw signal.reason ?? new DOMException("aborted", "AbortError");
      if (ended) {
        buffer += decoder.decode();
        if (yield* processLines(true)) return;
        break;
      }
      buffer += decoder.decode(value, { stream: true });
      if (yield* processLines(false)) return;
    }

    if (!done && finishReason === undefined) {
      yield fail(signal?.aborted ? "aborted" : "error", INTERRUPTED_CUT);
      return;
    }
    yield* closeThinking();
    yield* closeText();
    const ordered = [...calls.values()].sort((a, b) => a.index - b.index);
    if (ordered.length > 0 && (finishReason === "length" || finishReason === "content_filter")) {
      yield fail("error", INTERRUPTED_TOOLS);
      return;
    }
    const hasText = partial.content.some((b) => b.type === "text" && b.text.trim() !== "");
    if (finishReason === "length" && !hasText) {
      yield fail("error", INTERRUPTED_NO_TEXT);
      return;
    }
    const parsed: Json[] = [];
    for (const call of ordered) {
      const value = call.args === "" ? {} : parseJson(call.args);
      if (value === undefined) {
        yield fail("error", INTERRUPTED_ARGS);
        return;
      }
      if (call.block.name.trim() === "" || !isObject(value)) {
        yield fail("error", INTERRUPTED_INVALID);
        return;
      }
      parsed.push(value);
    }
    for (let i = 0; i < ordered.length; i++) {
      const call = ordered[i];
      call.block.arguments = parsed[i];
      yield { type: "toolcall_end", contentIndex: call.index, toolCall: call.block, partial };
    }
    const reason =
      ordered.length > 0 || finishReason === "tool_calls" ? "toolUse" : finishReason === "length" ? "length" : "stop";
    partial.stopReason = reason;
    yield { type: "done", reason, message: partial };
  } catch (error) {
    if (!started) {
      started = true;
      yield { type: "start", partial };
    }
    const message = error instanceof Error && error.message ? error.message : "流中断";
    yield fail(signal?.aborted || isAbortError(error) ? "aborted" : "error", message);
  } finally {
    signal?.removeEventListener("abort", onAbort);
  }
}
