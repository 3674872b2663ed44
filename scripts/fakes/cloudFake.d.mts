export interface FakeToolCall {
  id?: string;
  name: string;
  arguments?: Record<string, unknown> | string;
}

export interface FakeReply {
  text?: string;
  thinking?: string;
  toolCalls?: FakeToolCall[];
  finish?: string;
  usage?: Record<string, unknown>;
  chunks?: number;
  cut?: boolean;
  hang?: boolean;
  done?: boolean;
  streamError?: unknown;
  /** A non-200 answer with a JSON body (or `rawBody` as plain text). */
  status?: number;
  body?: unknown;
  rawBody?: string;
  /** Exact SSE text pieces written one after another. */
  raw?: string[];
}

export interface FakeRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: any;
}

export interface FakeState {
  requests: FakeRequest[];
  chatScript: (FakeReply | ((state: FakeState) => FakeReply))[];
  counts: { refresh: number; chat: number; local: number };
  cooldownSeconds: number;
  devCode: string;
  methodsDown: boolean;
  methods: { kind: string; available: boolean; group: string }[];
  omitTicket: boolean;
  refreshDelayMs: number;
  taskScripts?: Record<string, (FakeReply | ((state: FakeState) => FakeReply))[]>;
  telemetry: { events: any[]; crashes: any[]; down: boolean };
  sync: {
    accounts: Map<string, { seq: number; records: Map<string, any>; log: any[] }>;
    skewMs: number;
    clock: () => number;
    drop: ("push" | "pull")[];
    rejectChange: ((change: any) => string | null) | null;
    poison: ((change: any) => boolean) | null;
    pushes: { device: string; size: number }[];
    pulls: { since: number; limit: number }[];
  };
}

export interface CloudFake {
  baseUrl: string;
  state: FakeState;
  script(...replies: (FakeReply | ((state: FakeState) => FakeReply))[]): void;
  /** Replies for requests carrying that task code; once called, they never take from `script`. */
  scriptTask(task: string, ...replies: (FakeReply | ((state: FakeState) => FakeReply))[]): void;
  addAccount(identity: string): { id: string };
  tokensFor(identity: string): { accessToken: string; refreshToken: string; user: Record<string, unknown> };
  expireAccessTokens(): void;
  expireRefreshTokens(): void;
  syncRecords(accountId: string): Map<string, any>;
  syncLog(accountId: string): { device: string; change: any }[];
  requestsTo(path: string): FakeRequest[];
  close(): Promise<void>;
}

export function sseLines(reply: FakeReply): unknown[];
export function startCloudFake(options?: {
  port?: number;
  cooldownSeconds?: number;
  devCode?: string;
}): Promise<CloudFake>;
