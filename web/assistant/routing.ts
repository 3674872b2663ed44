// Which channel a model call takes, decided again before every call.
import { decodeChatStream } from "./decodeChatStream";
import { jsonResponse, type ChatChannel, type NetPort } from "./channels";
import type { AssistantMessageStream } from "./messages";

export type RouteReason = "offline" | "privacy" | "noaccount" | "normal";

export interface Route {
  channel: ChatChannel | null;
  reason: RouteReason;
}

export interface AccountState {
  privacyMode(): boolean;
  hasAccount(): boolean;
}

export interface RouteInput {
  cloud: ChatChannel | null;
  local: ChatChannel | null;
  net: Pick<NetPort, "online">;
  account: AccountState;
  private: boolean;
}

export function chooseRoute(input: RouteInput): Route {
  if (!input.cloud) return { channel: input.local, reason: "offline" };
  if (!input.net.online()) return { channel: input.local, reason: "offline" };
  if (input.private || input.account.privacyMode()) return { channel: input.local, reason: "privacy" };
  if (input.account.hasAccount()) return { channel: input.cloud, reason: "normal" };
  return { channel: input.local, reason: "noaccount" };
}

const ROUTE_ERROR: Record<RouteReason, string> = {
  offline: "NETWORK_OFFLINE",
  privacy: "PRIVACY_LOCAL_UNAVAILABLE",
  noaccount: "UNAUTHENTICATED",
  normal: "GATEWAY_UNAVAILABLE",
};

export function routeErrorCode(reason: RouteReason): string {
  return ROUTE_ERROR[reason];
}

/** The reply of a route without a channel: a 503 whose code and message are the route's error code. */
export function noChannelStream(reason: RouteReason, modelId: string, signal?: AbortSignal): AssistantMessageStream {
  const code = routeErrorCode(reason);
  return decodeChatStream(jsonResponse(503, { code, message: code }), modelId, { signal });
}
