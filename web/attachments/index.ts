// The attachments subsystem's public names.
export { AttachmentPanel, type AttachmentPanelProps } from "./AttachmentPanel";
export type { BlobStore } from "./blobStore";
export { downloadBlob, openAttachment } from "./download";
export { attachmentZipName, buildAttachmentsZip, clearAttachmentBlobs, type AttachmentsZip } from "./exportZip";
export { getBlobStore, setBlobStore } from "./getBlobStore";
export { ATTACHMENT_ID_PATTERN, isAttachmentId, newAttachmentId } from "./ids";
export { IndexedDbBlobStore } from "./indexedDbBlobStore";
export { ATTACHMENT_KIND_LABEL, attachmentKindOf, type AttachmentKind } from "./kinds";
export { checkAttachmentLimits, formatBytes, type AttachmentMeta, type AttachmentOwner } from "./meta";
export { MemoryBlobStore } from "./memoryBlobStore";
export { NativeBlobStore } from "./nativeBlobStore";
export {
  collectOrphanAttachments,
  ORPHAN_SWEEP_DELAY_MS,
  planOrphanSweep,
  scheduleOrphanSweep,
  startOrphanCollector,
} from "./orphans";
export { isBlobPinned, pinBlob } from "./pins";
export { configureAttachmentPorts, type AttachmentPorts } from "./ports";
export { attachmentPublicView, fileFromContent, manageMessageView, readAttachmentContent, textWindow } from "./reading";
export { flushAttachments, useAttachments, type AttachmentFile } from "./store";
export { buildZip, crc32 } from "./zip";
