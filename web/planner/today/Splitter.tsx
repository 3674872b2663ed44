// A vertical column resize handle: pointer drags, arrow keys and a reset by Home or double click.
import { useRef, useState } from "react";
import { SPLITTER_STEP, type SplitterDelta } from "./layout";

export function Splitter({
  label,
  min,
  max,
  value,
  onDelta,
}: {
  label: string;
  min: number;
  max: number;
  value: number;
  onDelta(delta: SplitterDelta): void;
}) {
  const last = useRef<number | null>(null);
  const [on, setOn] = useState(false);
  const stop = () => {
    last.current = null;
    setOn(false);
  };
  return (
    <div
      className={"splitter" + (on ? " on" : "")}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      aria-valuetext={value + " 像素"}
      tabIndex={0}
      title="拖动调整宽度,双击复位"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        try {
          e.currentTarget.setPointerCapture(e.pointerId);
        } catch {
          /* synthetic pointer */
        }
        last.current = e.clientX;
        setOn(true);
      }}
      onPointerMove={(e) => {
        if (last.current === null) return;
        if (e.buttons === 0) return stop();
        const d = e.clientX - last.current;
        last.current = e.clientX;
        if (d) onDelta(d);
      }}
      onPointerUp={stop}
      onPointerCancel={stop}
      onLostPointerCapture={stop}
      onDoubleClick={() => onDelta("reset")}
      onKeyDown={(e) => {
        if (e.key === "ArrowLeft") onDelta(-SPLITTER_STEP);
        else if (e.key === "ArrowRight") onDelta(SPLITTER_STEP);
        else if (e.key === "Home") onDelta("reset");
        else return;
        e.preventDefault();
      }}
    />
  );
}
