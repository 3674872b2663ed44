// The automatic update check: at once, every 6 hours, 5 minutes after a first failure, and when the
// machine comes back online after a long enough gap.
import type { UpdateCheck } from "../shell/platformTypes";
import { classifyUpdateCheck, UPDATE_EVERY_MS, UPDATE_ONLINE_GAP_MS, UPDATE_RETRY_MS, type CheckHooks } from "./offer";

export interface CheckerOptions extends CheckHooks {
  check: () => Promise<UpdateCheck>;
  now?: () => number;
}

export function startUpdateChecker({ check, onChecked, onFound, now = Date.now }: CheckerOptions): () => void {
  let stopped = false;
  let running = false;
  let failures = 0;
  let lastAt = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const schedule = (ms: number) => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => void run(), ms);
  };

  async function run() {
    if (running || stopped) return;
    running = true;
    let result: UpdateCheck;
    try {
      result = await check();
    } catch {
      result = "unavailable";
    }
    running = false;
    if (stopped) return;
    lastAt = now();
    const kind = classifyUpdateCheck(result, lastAt, { onChecked, onFound });
    if (kind === "failed") {
      failures += 1;
      const first = failures === 1;
      console.warn(
        "[update] 这一次没查成(连续第 " + failures + " 次)—— " + (first ? "5 分钟后再试一次" : "回到 6 小时一次的节奏"),
      );
      schedule(first ? UPDATE_RETRY_MS : UPDATE_EVERY_MS);
    } else {
      failures = 0;
      schedule(UPDATE_EVERY_MS);
    }
  }

  const onOnline = () => {
    if (now() - lastAt >= UPDATE_ONLINE_GAP_MS) void run();
  };
  window.addEventListener("online", onOnline);
  void run();

  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    window.removeEventListener("online", onOnline);
  };
}
