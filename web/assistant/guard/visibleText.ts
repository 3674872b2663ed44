// The visible-text guard: decides whether a streamed reply may stay on screen.
import type { AgentTool } from "../agent";

export interface GuardContext {
  userText: string;
  promptCorpus: readonly string[];
  identifiers: readonly string[];
  priorUserTurns: readonly string[];
}

export type GuardReason = "verbatim_prompt" | "internal_identifier" | "echoes_history" | "monologue" | "script_switch";
export type GuardVerdict = { ok: true } | { ok: false; reason: GuardReason; chars: number };

export const SHINGLE = 32;
export const SHINGLE_STEP = 8;
export const LONG_TEXT = 400;
export const LATIN_RUN_LIMIT = 300;
export const ECHO_MIN = 8;
export const FIXED_IDENTIFIERS = ["multi_tool_use", "tool_call_id", "tool_calls"];

const MONOLOGUE = [
  /^[ \t]*Need (?:to|a)\b/m,
  /^[ \t]*We (?:should|need to|must)\b/m,
  /^[ \t]*The user (?:asks|wants|said|is)\b/m,
  /^[ \t]*user asks/im,
  /^[ \t]*Let me (?:check|call|look|see|think)\b/m,
  /^[ \t]*I should (?:call|check|use)\b/m,
  /^[ \t]*So (?:the answer|we)\b/m,
];

const squash = (s: string) => s.replace(/\s+/g, " ");

/** The shingles of a corpus text: one when it is short, else 32-character windows 8 apart. */
export function shinglesOf(text: string): string[] {
  const t = squash(text).trim();
  if (!t) return [];
  if (t.length <= SHINGLE) return [t];
  const out: string[] = [];
  for (let at = 0; at + SHINGLE <= t.length; at += SHINGLE_STEP) out.push(t.slice(at, at + SHINGLE));
  return out;
}

interface Compiled {
  shingles: string[];
}

const compiled = new WeakMap<readonly string[], Compiled>();

function compile(corpus: readonly string[]): Compiled {
  let c = compiled.get(corpus);
  if (c) return c;
  c = { shingles: [...new Set(corpus.flatMap(shinglesOf))] };
  compiled.set(corpus, c);
  return c;
}

function copiesCorpus(text: string, corpus: readonly string[]): boolean {
  const c = compile(corpus);
  const t = squash(text);
  return c.shingles.some((s) => t.includes(s));
}

const CJK = /[\u4e00-\u9fff\u3040-\u30ff]/g;
const LATIN = /[A-Za-z]/g;

function mainlyCjk(text: string): boolean {
  const cjk = text.match(CJK)?.length ?? 0;
  const latin = text.match(LATIN)?.length ?? 0;
  return cjk + latin > 0 && cjk >= latin;
}

/** The longest run of Latin letters; only CJK and full-width characters end a run. */
export function longestLatinRun(text: string): number {
  let run = 0;
  let best = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if ((c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a)) {
      run++;
      if (run > best) best = run;
    } else if ((c >= 0x3000 && c <= 0x30ff) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xff00 && c <= 0xffef)) run = 0;
  }
  return best;
}

export function visibleTextGuard(text: string, ctx: GuardContext): GuardVerdict {
  const chars = text.length;
  const fail = (reason: GuardReason): GuardVerdict => ({ ok: false, reason, chars });
  if (copiesCorpus(text, ctx.promptCorpus)) return fail("verbatim_prompt");
  if (ctx.identifiers.some((id) => text.includes(id) && !ctx.userText.includes(id))) return fail("internal_identifier");
  for (const prior of ctx.priorUserTurns) {
    const p = prior.trim();
    if (p.length >= ECHO_MIN && text.includes(p)) return fail("echoes_history");
  }
  if (chars < LONG_TEXT) return { ok: true };
  if (MONOLOGUE.filter((re) => re.test(text)).length >= 2) return fail("monologue");
  if (mainlyCjk(ctx.userText) && longestLatinRun(text) >= LATIN_RUN_LIMIT) return fail("script_switch");
  return { ok: true };
}

// ---- arming ----

const IDENT = /[a-z][A-Z]|_/;

function collectNames(schema: unknown, into: Set<string>): void {
  if (!schema || typeof schema !== "object") return;
  if (Array.isArray(schema)) return schema.forEach((s) => collectNames(s, into));
  const s = schema as Record<string, unknown>;
  if (s.properties && typeof s.properties === "object") {
    for (const [name, sub] of Object.entries(s.properties as Record<string, unknown>)) {
      if (name.length >= 6 && IDENT.test(name)) into.add(name);
      collectNames(sub, into);
    }
  }
  for (const key of ["items", "anyOf", "allOf", "oneOf"]) collectNames(s[key], into);
}

export function identifiersOf(tools: readonly Pick<AgentTool, "parameters">[]): string[] {
  const names = new Set<string>();
  for (const t of tools) collectNames(t.parameters, names);
  return [...[...names].sort(), ...FIXED_IDENTIFIERS];
}

export interface SelfTest {
  armedCorpus: boolean;
  armedIdents: boolean;
  positiveCorpus: boolean;
  positiveIdent: boolean;
  negative: boolean;
  ok: boolean;
}

export function guardSelfTest(ctx: GuardContext): SelfTest {
  const first = ctx.promptCorpus.find((t) => t.trim() !== "");
  const armedCorpus = first !== undefined;
  const armedIdents = ctx.identifiers.length > 0;
  const probe = { ...ctx, userText: "你好", priorUserTurns: [] };
  const shingle = first ? shinglesOf(first)[0] : undefined;
  const caught = (text: string, reason: GuardReason) => {
    const v = visibleTextGuard(text, probe);
    return !v.ok && v.reason === reason;
  };
  const positiveCorpus = shingle !== undefined && caught(shingle, "verbatim_prompt");
  const positiveIdent = armedIdents && caught("我用 " + ctx.identifiers[0] + " 建好了", "internal_identifier");
  const negative = visibleTextGuard("好的,我记下了。", probe).ok;
  return {
    armedCorpus,
    armedIdents,
    positiveCorpus,
    positiveIdent,
    negative,
    ok: armedCorpus && armedIdents && positiveCorpus && positiveIdent && negative,
  };
}

export interface ArmOptions {
  persona?: { card(): string };
  multiStepNote?: string;
  track?(name: string, props: Record<string, unknown>): void;
}

let lastGate: string | null = null;

/** The corpus and identifiers of one turn, checked by the self-test. */
export function armVisibleTextGuard(
  tools: readonly Pick<AgentTool, "description" | "parameters">[],
  options: ArmOptions,
): Pick<GuardContext, "promptCorpus" | "identifiers"> {
  const corpus = tools.map((t) => t.description).filter((d) => d && d.trim() !== "");
  try {
    const card = options.persona?.card();
    if (card) corpus.push(card);
  } catch {
    console.warn("[visible-text] 取不到兜底人设卡,这一轮只比工具说明");
  }
  if (tools.length > 0 && options.multiStepNote) corpus.push(options.multiStepNote);
  const armed = { promptCorpus: corpus, identifiers: identifiersOf(tools) };
  const result = guardSelfTest({ ...armed, userText: "", priorUserTurns: [] });
  const text = JSON.stringify(result);
  if (text !== lastGate) {
    lastGate = text;
    options.track?.("visible_text_gate", { ...result });
  }
  if (!result.ok)
    console.warn(
      "[visible-text] 这一层没有完全在岗 ——",
      result,
      "没装上的那一部分不起作用;正例没拦住说明它认不出该拦的内容",
    );
  return armed;
}

export const WITHHELD_TEXT = "这条我没说清楚,再说一次吧";
export const WITHHELD_THINKING = "这段思考不显示";
export const withheldLog = (reason: string, chars: number) =>
  "[visible-text] 这一轮的正文没有上屏(" + reason + "," + chars + " 字)—— 正文不出机、也不写进这条日志";
