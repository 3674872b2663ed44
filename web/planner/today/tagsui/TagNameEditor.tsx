// The input that names a new tag or renames one; saving runs once at a time.
import { useEffect, useRef, useState } from "react";
import { addListTag, flushPlanner, renameTag } from "../tags";
import { isComposing } from "../keys";
import { ErrorLine } from "./ErrorLine";

export const TAG_WRITE_FAILED = "修改已显示，但还没保存成功。请再点保存重试。";

export function TagNameEditor({
  name,
  onDone,
  onCancel,
}: {
  name?: string;
  onDone(name: string): void;
  onCancel(): void;
}) {
  const [text, setText] = useState(name ?? "");
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const current = useRef(name);
  const input = useRef<HTMLInputElement>(null);
  const busy = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const save = async () => {
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      let result: string;
      try {
        result = current.current === undefined ? addListTag(text) : renameTag(current.current, text);
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
        return;
      }
      current.current = result;
      try {
        await flushPlanner();
      } catch {
        setError(TAG_WRITE_FAILED);
        return;
      }
      onDone(result);
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  return (
    <div className="tag-name-editor">
      <input
        ref={input}
        value={text}
        aria-label={name === undefined ? "标签名" : "新的标签名"}
        placeholder="标签名"
        onChange={(e) => {
          setText(e.target.value);
          setError("");
        }}
        onKeyDown={(e) => {
          if (isComposing(e)) return;
          if (e.key === "Enter" && !e.shiftKey) {
            e.preventDefault();
            void save();
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      <div className="tag-name-actions">
        <button type="button" className="tn-save" disabled={saving} onClick={() => void save()}>
          {saving ? "保存中…" : "保存"}
        </button>
        <button type="button" disabled={saving} onClick={onCancel}>
          取消
        </button>
      </div>
      <ErrorLine error={error} />
    </div>
  );
}
