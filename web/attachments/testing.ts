// Shared set-up for this folder's tests: memory ports, a memory blob store and file values.
import { setBlobStore } from "./getBlobStore";
import { MemoryBlobStore } from "./memoryBlobStore";
import {
  configureAttachmentPorts,
  memoryKv,
  MemorySchedule,
  MemoryToasts,
  MemoryUndoGuard,
  serialWriteQueue,
  type KvPort,
} from "./ports";
import { useAttachments, type AttachmentFile } from "./store";

export function freshAttachments(kv: KvPort = memoryKv()) {
  const blobs = new MemoryBlobStore();
  const schedule = new MemorySchedule();
  const toasts = new MemoryToasts();
  const undo = new MemoryUndoGuard();
  setBlobStore(blobs);
  configureAttachmentPorts({ kv, writeQueue: serialWriteQueue, schedule, toasts, undo });
  useAttachments.setState(useAttachments.getInitialState(), true);
  return { kv, blobs, schedule, toasts, undo };
}

/** A file whose declared size may differ from its content. */
export function fakeFile(name: string, content: Uint8Array | number, type = "", declared?: number): AttachmentFile {
  const bytes = typeof content === "number" ? new Uint8Array(content) : content;
  return { name, type, size: declared ?? bytes.length, arrayBuffer: async () => bytes.slice().buffer };
}
