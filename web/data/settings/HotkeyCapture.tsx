// The hotkey recorder: armed by a click, it takes the next combination pressed anywhere in the page.
import { useEffect, useState } from "react";
import { comboFromKeyPress } from "../hotkey";

export const HOTKEY_SAVED = "快捷键已保存并生效";
export const HOTKEY_ARMED = "按下新组合键…(Esc 取消)";

export function HotkeyCapture({
  hotkey,
  onSave,
  compact = false,
}: {
  hotkey: string;
  onSave: (combo: string) => void;
  compact?: boolean;
}) {
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    if (!armed) return;
    const onKey = (e: KeyboardEvent) => {
      // Taken before the page's own handlers see it.
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === "Escape") return setArmed(false);
      const combo = comboFromKeyPress(e);
      if (!combo) return;
      setArmed(false);
      onSave(combo);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [armed, onSave]);
  return (
    <button
      type="button"
      className={"hotkey-capture t-press" + (armed ? " armed" : "")}
      aria-pressed={armed}
      onClick={() => setArmed((a) => !a)}
    >
      {armed ? HOTKEY_ARMED : compact ? "换个快捷键" : hotkey.split("+").join(" + ")}
    </button>
  );
}
