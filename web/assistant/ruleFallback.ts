// After a local turn in which the model used no tool: offer the user's words as a draft to confirm.
import { reportFailure, type AssistantPorts } from "./ports";

export const RULE_PARSE_FAILED = "我没看懂这句话,它没被记下来";
export const RULE_WRITE_REFUSED = "这条没能记下来,你再说一遍吧";

/** A write outcome refuses only as an object with ok false; a bare string or nothing counts as done. */
function refused(outcome: unknown): boolean {
  return typeof outcome === "object" && outcome !== null && (outcome as { ok?: unknown }).ok === false;
}

type Call = (...args: unknown[]) => Promise<unknown>;

export async function ruleFallback(ports: AssistantPorts, text: string): Promise<void> {
  if (!ports.ruleParse) return;
  try {
    const parsed = ports.ruleParse(text);
    if (parsed.error !== undefined) {
      reportFailure(ports, "agent:ruleParse", new Error(parsed.error));
      ports.notice?.say(RULE_PARSE_FAILED);
      return;
    }
    const draft = parsed.draft;
    if (!draft || !draft.title) return;
    if (!ports.confirm) return;
    const answer = await ports.confirm.request(draft);
    if (!answer.accepted) return;
    const final = answer.final ?? draft;
    const repo = (ports.repo ?? {}) as Record<string, Call | undefined>;
    if (final.kind === "memory") {
      await repo.addMemory?.(final.title);
      return;
    }
    const method = final.kind === "todo" ? "createTodo" : "createEvent";
    const outcome = await repo[method]?.(final);
    if (refused(outcome)) {
      console.warn("[agent] ruleFallback." + method + " 没写进去");
      ports.notice?.say(RULE_WRITE_REFUSED);
    }
  } catch (error) {
    reportFailure(ports, "agent:ruleFallback", error);
  }
}
