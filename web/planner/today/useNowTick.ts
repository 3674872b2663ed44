import { useEffect, useState } from "react";

export const NOW_TICK_MS = 30_000;

/** The current time, read again every 30 s. */
export function useNowTick(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), NOW_TICK_MS);
    return () => clearInterval(t);
  }, []);
  return now;
}
