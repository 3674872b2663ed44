import { useEffect, useState } from "react";

const widthNow = () => (typeof window === "undefined" ? 1280 : window.innerWidth);

/** The window's inner width, updated on every resize (1280 without a window). */
export function useViewportWidth(): number {
  const [width, setWidth] = useState(widthNow);
  useEffect(() => {
    if (typeof window === "undefined") return;
    const update = () => setWidth(window.innerWidth);
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, []);
  return width;
}

/** A value read from the visual viewport (the on-screen keyboard's height), updated as it moves. */
export function useVisualViewport<T>(read: (vv: VisualViewport | null) => T): T {
  const current = () => read(typeof window === "undefined" ? null : (window.visualViewport ?? null));
  const [value, setValue] = useState(current);
  useEffect(() => {
    const vv = window.visualViewport;
    const update = () => setValue(current());
    vv?.addEventListener("resize", update);
    vv?.addEventListener("scroll", update);
    window.addEventListener("resize", update);
    return () => {
      vv?.removeEventListener("resize", update);
      vv?.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
    };
  }, []);
  return value;
}
