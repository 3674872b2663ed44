export { AssistantMark, BrandMark, Wordmark, brandStrokes, type AssistantState } from "./marks";
export { Avatar, Badge, Button, Card, Fab, ProgressBar, SectionTitle, Toggle, avatarText, progressFill } from "./controls";
export { Dropdown, type DropdownOption } from "./Dropdown";
export { Toaster } from "./Toaster";
export { useToasts, installUndoShortcut, type Toast, type ToastInput } from "./toasts";
export { undoHistory, type UndoEntry } from "./undoHistory";
export { applyTheme, resolveTheme, type Appearance, type Theme } from "./theme";
