// The attachments of one event or to-do: picker, drop zone, rows, and refusal alerts.
import { useEffect, useRef, useState, type DragEvent } from "react";
import {
  ExternalLink,
  File,
  FileArchive,
  FileAudio,
  FileCode,
  FileImage,
  FileSpreadsheet,
  FileText,
  FileType,
  FileVideo,
  Trash2,
  type LucideIcon,
} from "lucide-react";
import { openAttachment } from "./download";
import { ATTACHMENT_KIND_LABEL, attachmentKindOf, type AttachmentKind } from "./kinds";
import { formatBytes, sameOwner, type AttachmentMeta, type AttachmentOwnerKind } from "./meta";
import { useAttachments } from "./store";

export const ATTACHMENT_ALERT_MS = 5_000;

const KIND_ICON: Record<AttachmentKind, LucideIcon> = {
  image: FileImage,
  pdf: FileType,
  text: FileText,
  code: FileCode,
  audio: FileAudio,
  video: FileVideo,
  archive: FileArchive,
  sheet: FileSpreadsheet,
  other: File,
};

export interface AttachmentPanelProps {
  kind: AttachmentOwnerKind;
  id: string;
  onAdded?: (added: { id: string; name: string }) => void;
  onFiles?: (files: File[]) => void;
  onChooseFiles?: () => void;
  onCancelFiles?: () => void;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export function AttachmentPanel({ kind, id, onAdded, onFiles, onChooseFiles, onCancelFiles }: AttachmentPanelProps) {
  const items = useAttachments((s) => s.items);
  const hydrated = useAttachments((s) => s.hydrated);
  const [busy, setBusy] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [alert, setAlert] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const alertTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!hydrated) void useAttachments.getState().hydrate();
  }, [hydrated]);
  // React has no prop for the picker's "cancel" event.
  useEffect(() => {
    const input = picker.current;
    if (!input || !onCancelFiles) return;
    input.addEventListener("cancel", onCancelFiles);
    return () => input.removeEventListener("cancel", onCancelFiles);
  }, [onCancelFiles]);
  useEffect(
    () => () => {
      if (alertTimer.current) clearTimeout(alertTimer.current);
    },
    [],
  );

  const owner = { kind, id };
  const mine = items.filter((m) => sameOwner(m.owner, owner));

  const showAlert = (text: string) => {
    setAlert(text);
    if (alertTimer.current) clearTimeout(alertTimer.current);
    alertTimer.current = setTimeout(() => setAlert(null), ATTACHMENT_ALERT_MS);
  };

  const addFiles = async (files: File[]) => {
    if (files.length === 0) return;
    setBusy(true);
    try {
      if (onFiles) {
        onFiles(files);
        return;
      }
      let kept: string | null = null;
      for (const file of files) {
        try {
          const result = await useAttachments.getState().add(owner, file);
          if (result.ok) onAdded?.({ id: result.meta.id, name: result.meta.name });
          else kept ??= result.reason;
        } catch (error) {
          kept ??= `没加上 —— 本机写入时出了错(${messageOf(error)})`;
          break;
        }
      }
      if (kept) showAlert(kept);
    } finally {
      setBusy(false);
    }
  };

  const choose = () => {
    onChooseFiles?.();
    picker.current?.click();
  };

  const open = (meta: AttachmentMeta) => {
    openAttachment(meta).catch((error) => showAlert(messageOf(error)));
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    void addFiles([...(e.dataTransfer?.files ?? [])]);
  };

  return (
    <section className="flex flex-col gap-2" aria-label="附件">
      <div className="flex items-center justify-between">
        <h3 className="text-[13px] font-semibold text-[var(--color-ink)]">
          附件{mine.length > 0 ? ` · ${mine.length}` : ""}
        </h3>
        <button
          type="button"
          className="rounded-md px-2 py-1 text-[12.5px] text-[var(--color-accent-deep)] hover:bg-[var(--color-accent-soft)] disabled:opacity-50"
          disabled={busy}
          onClick={choose}
        >
          选择文件
        </button>
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          data-testid="attachment-picker"
          onChange={(e) => {
            const files = [...(e.currentTarget.files ?? [])];
            e.currentTarget.value = "";
            void addFiles(files);
          }}
        />
      </div>
      <div
        data-testid="attachment-drop"
        data-dragging={dragging || undefined}
        className={
          "flex flex-col gap-1 rounded-lg border border-dashed p-2 " +
          (dragging
            ? "border-[var(--color-accent)] bg-[var(--color-accent-ghost)]"
            : "border-[var(--color-line-strong)]")
        }
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragEnter={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={onDrop}
      >
        {mine.length === 0 ? (
          <p className="py-3 text-center text-[12px] text-[var(--color-faint)]">拖文件到这里,单个不超过 10 MB</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {mine.map((meta) => {
              const kindOf = attachmentKindOf(meta.mime, meta.name);
              const Icon = KIND_ICON[kindOf];
              return (
                <li
                  key={meta.id}
                  className="flex items-center gap-2 rounded-md px-1 py-1 hover:bg-[var(--color-panel)]"
                >
                  <Icon size={16} aria-hidden className="shrink-0 text-[var(--color-sub)]" />
                  <div className="flex min-w-0 flex-1 flex-col">
                    <button
                      type="button"
                      className="truncate text-left text-[13px] text-[var(--color-ink)] hover:underline"
                      onClick={() => open(meta)}
                    >
                      {meta.name}
                    </button>
                    <span className="text-[11px] text-[var(--color-faint)]">
                      {ATTACHMENT_KIND_LABEL[kindOf]} · {formatBytes(meta.bytes)}
                    </span>
                  </div>
                  <button
                    type="button"
                    aria-label={`打开 ${meta.name}`}
                    className="rounded p-1 text-[var(--color-sub)] hover:bg-[var(--color-raised)]"
                    onClick={() => open(meta)}
                  >
                    <ExternalLink size={14} aria-hidden />
                  </button>
                  <button
                    type="button"
                    aria-label={`删除附件 ${meta.name}`}
                    className="rounded p-1 text-[var(--color-sub)] hover:bg-[var(--color-raised)]"
                    onClick={() => {
                      useAttachments
                        .getState()
                        .remove(meta.id)
                        .catch((error) => showAlert(messageOf(error)));
                    }}
                  >
                    <Trash2 size={14} aria-hidden />
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      {alert && (
        <p
          role="alert"
          className="rounded-md bg-[var(--color-danger-soft)] px-2 py-1 text-[12px] text-[var(--color-danger-ink)]"
        >
          {alert}
        </p>
      )}
    </section>
  );
}
