// What only a running turn needs: the session and its agent loop, the tool list, the helpers the
// runner reads tool results with, memory extraction and titles, and the manage executor. The
// assistant loads this module when the first turn starts, not with the page.
export { AssistantSession } from "../session";
export { buildTools } from "../tools";
export { outcomeOf, UNFINISHED_CALL_TEXT } from "../tools/results";
export { saveObservedMemories } from "../tools/memory";
export { createManageExecutor } from "../tools/manage/executor";
export { extractMemory } from "../memory/extract";
export { titleSession } from "../memory/title";
