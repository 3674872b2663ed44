// On the shell's quit request the main window writes every store, then answers; the shell exits
// on that answer (or at its own deadline) and closes the database.
export const QUIT_REQUESTED = "nysk://quit-requested";
export const QUIT_READY = "nysk://quit-ready";

export interface QuitPorts {
  onQuitRequested(cb: () => void): () => void;
  quitReady(): Promise<void>;
  flushStores(): Promise<string[]>;
}

export function answerQuitAfterFlush(p: QuitPorts): () => void {
  let answering: Promise<void> | null = null;
  return p.onQuitRequested(() => {
    answering ??= (async () => {
      const failed = await p.flushStores().catch((e) => {
        console.error("[quit] 落盘出错", e);
        return [] as string[];
      });
      if (failed.length) console.error("[quit] 这些没写进去:", failed.join("、"));
      await p.quitReady();
    })().finally(() => (answering = null));
  });
}
