// The two model channels: the cloud AI service and the local model server.
import { decodeChatStream } from "./decodeChatStream";
import type { AssistantMessageStream } from "./messages";
import { summaryWindow, type WireMessage, type WireTool } from "./wire";

export type TaskCode = "T1_COMPANION" | "T4_MEMORY";
export type ModelAlias = "nysk-chat" | "nysk-lite";
export const DEFAULT_ALIAS: ModelAlias = "nysk-chat";
export const LOCAL_MODEL = "local";

export interface NetPort {
  online(): boolean;
  fetch: typeof fetch;
}

export interface ChatRequest {
  messages: WireMessage[];
  tools?: WireTool[];
  context?: unknown;
}

export interface ChatOptions {
  signal: AbortSignal;
  task: TaskCode;
  turnId: string;
  alias?: ModelAlias;
  thinking?: boolean;
}

export interface ChatChannel {
  kind: "cloud" | "local";
  stream(request: ChatRequest, options: ChatOptions): AssistantMessageStream;
}

export function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

/** A request that got no response at all becomes a 502 carrying GATEWAY_UNAVAILABLE. */
export function unreachable(error: unknown): Response {
  const message = error instanceof Error && error.message ? error.message : "网络不可达";
  return jsonResponse(502, { code: "GATEWAY_UNAVAILABLE", message });
}

function trimBase(base: string): string {
  return base.replace(/\/+$/, "");
}

export function cloudChannel(
  base: string,
  token: () => string | null | undefined,
  refresh: (() => Promise<boolean>) | undefined,
  net: NetPort,
): ChatChannel {
  const url = trimBase(base) + "/v1/ai/chat";
  const send = (body: string, options: ChatOptions) =>
    net.fetch(url, {
      method: "POST",
      signal: options.signal,
      headers: {
        "content-type": "application/json",
        authorization: "Bearer " + (token() ?? ""),
        "x-nysk-task": options.task,
        "x-nysk-turn": options.turnId,
        "x-request-id": crypto.randomUUID(),
      },
      body,
    });
  const respond = async (request: ChatRequest, options: ChatOptions): Promise<Response> => {
    const body = JSON.stringify({
      model: options.alias ?? DEFAULT_ALIAS,
      thinking: { type: options.thinking === true ? "enabled" : "disabled" },
      messages: request.messages,
      ...(request.tools && request.tools.length > 0 ? { tools: request.tools } : {}),
      context: request.context,
    });
    try {
      const first = await send(body, options);
      if (first.status !== 401 || !refresh) return first;
      const renewed = await refresh().catch(() => false);
      if (!renewed) return first;
      await first.body?.cancel().catch(() => {});
      return await send(body, options);
    } catch (error) {
      return unreachable(error);
    }
  };
  return {
    kind: "cloud",
    stream: (request, options) =>
      decodeChatStream(respond(request, options), options.alias ?? DEFAULT_ALIAS, { signal: options.signal }),
  };
}

export function localChannel(base: string, net: NetPort): ChatChannel {
  const url = trimBase(base) + "/v1/chat/completions";
  const respond = async (request: ChatRequest, options: ChatOptions): Promise<Response> => {
    const body = JSON.stringify({
      model: LOCAL_MODEL,
      messages: request.messages,
      ...(request.tools && request.tools.length > 0 ? { tools: request.tools } : {}),
      stream: true,
      stream_options: { include_usage: true },
    });
    try {
      return await net.fetch(url, {
        method: "POST",
        signal: options.signal,
        headers: { "content-type": "application/json" },
        body,
      });
    } catch (error) {
      return unreachable(error);
    }
  };
  return {
    kind: "local",
    stream: (request, options) => decodeChatStream(respond(request, options), LOCAL_MODEL, { signal: options.signal }),
  };
}

/** One-shot completion (summaries, memory, titles): the text of the reply, or null. */
export async function completeText(
  channel: ChatChannel,
  request: ChatRequest,
  options: ChatOptions,
  onFailure: (message: string) => void,
): Promise<string | null> {
  let text = "";
  try {
    for await (const event of channel.stream({ ...request, messages: summaryWindow(request.messages) }, options)) {
      if (event.type === "text_delta") text += event.delta;
      else if (event.type === "error") {
        onFailure(event.error.errorMessage || "stream error");
        return null;
      }
    }
  } catch (error) {
    onFailure(error instanceof Error ? error.message : String(error));
    return null;
  }
  const trimmed = text.trim();
  return trimmed === "" ? null : trimmed;
}
