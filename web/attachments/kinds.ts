// Kinds of attachment by type and extension, with their labels.
export type AttachmentKind = "image" | "pdf" | "text" | "code" | "audio" | "video" | "archive" | "sheet" | "other";

export const ATTACHMENT_KIND_LABEL: Record<AttachmentKind, string> = {
  image: "图片",
  pdf: "PDF",
  text: "文本",
  code: "代码",
  audio: "音频",
  video: "视频",
  archive: "压缩包",
  sheet: "表格",
  other: "文件",
};

const BY_EXTENSION: [AttachmentKind, string[]][] = [
  ["image", ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "heic", "avif"]],
  ["pdf", ["pdf"]],
  ["text", ["txt", "md", "markdown", "rtf", "log", "doc", "docx", "odt"]],
  ["code", ["json", "xml", "yml", "yaml", "ts", "tsx", "js", "jsx", "py", "rs", "go", "java", "sql", "sh"]],
  ["audio", ["mp3", "wav", "m4a", "flac", "ogg", "aac"]],
  ["video", ["mp4", "mov", "mkv", "webm", "avi"]],
  ["archive", ["zip", "rar", "7z", "gz", "tar"]],
  ["sheet", ["csv", "xls", "xlsx", "ods", "numbers"]],
];

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

export function attachmentKindOf(mime: string, name: string): AttachmentKind {
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("audio/")) return "audio";
  if (mime.startsWith("video/")) return "video";
  if (mime === "application/pdf") return "pdf";
  if (mime === "text/csv") return "sheet";
  if (mime === "application/json" || mime === "application/xml" || mime === "text/xml") return "code";
  if (["application/zip", "application/x-7z-compressed", "application/x-tar", "application/gzip"].includes(mime))
    return "archive";
  if (mime.startsWith("text/")) return "text";
  const ext = extensionOf(name);
  if (ext) for (const [kind, list] of BY_EXTENSION) if (list.includes(ext)) return kind;
  return "other";
}
