// The chat pane: the assistant's column beside the planner and the phone chat tab.
import "./pane.css";
export { ChatPanel } from "./ChatPanel";
export { ChatSessionList } from "./ChatSessionList";
