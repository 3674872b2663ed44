// The window's one repository, the serial write queues, the write barrier, the failure notice
// and the hydration guard.
import { shellInternals } from "../shell/internals";
import { useToasts, type ToastInput } from "../ui/toasts";
import type { KvRepo } from "./kv";
import { LocalStorageRepo } from "./localStorageRepo";
import { SqliteRepo, shellSqlService } from "./sqliteRepo";

export type { KvRepo } from "./kv";

export const WRITE_FAILED_NOTICE = "存不进去了 —— 刚才的改动没保存上,先看看磁盘是不是满了";

// ---- the repository ----

type RepoOpener = () => Promise<KvRepo>;

async function openDefault(): Promise<KvRepo> {
  const shell = shellInternals();
  if (shell) return SqliteRepo.open(shellSqlService((cmd, args) => shell.invoke(cmd, args)));
  return new LocalStorageRepo(localStorage);
}

/** A window's repository: concurrent first calls share one opening, a failed one is retried next call. */
export function createWindowRepo(open: RepoOpener = openDefault) {
  let repo: KvRepo | null = null;
  let opening: Promise<KvRepo> | null = null;
  return {
    getRepo(): Promise<KvRepo> {
      if (repo) return Promise.resolve(repo);
      if (!opening) {
        opening = open().then(
          (r) => {
            repo = r;
            opening = null;
            return r;
          },
          (e) => {
            opening = null;
            throw e;
          },
        );
      }
      return opening;
    },
  };
}

/** The page's repository. */
export const pageRepo = createWindowRepo();
export const getRepo = pageRepo.getRepo;

// ---- the failure notice ----

export type NoticeSink = (toast: ToastInput) => void;

export interface WriteQueue<A extends unknown[]> {
  run(...args: A): Promise<void>;
  /** Resolves (never rejects) once every write queued so far has settled. */
  settled(): Promise<void>;
}

const ignore = () => {};
const never = new Promise<never>(() => {});

/**
 * A set of serial write queues sharing one failure notice, one write barrier and one seal
 * (clearing all data stops every writer of the set for the rest of the page).
 */
export function createWrites(initialSink: NoticeSink = (toast) => void useToasts.getState().push(toast)) {
  let noticeSink: NoticeSink = initialSink;

  /** Where the failure notice goes (the in-app toasts unless replaced). */
  function setNoticeSink(sink: NoticeSink): void {
    noticeSink = sink;
  }

  const failing = new Set<string>();
  let noticeOutstanding = false;

  function reportWriteFailure(label: string, error: unknown): void {
    console.error("[write] " + label + " 写盘失败", error);
    failing.add(label);
    if (noticeOutstanding) return;
    noticeOutstanding = true;
    noticeSink({ text: WRITE_FAILED_NOTICE, icon: "bell" });
  }

  function clearWriteFailure(label: string): void {
    failing.delete(label);
    if (failing.size === 0) noticeOutstanding = false;
  }

  // ---- the write barrier ----

  let barrier: { promise: Promise<void>; release: () => void } | null = null;

  function holdWrites(): void {
    if (barrier) return;
    let release!: () => void;
    const promise = new Promise<void>((resolve) => (release = resolve));
    barrier = { promise, release };
  }

  function releaseWrites(): void {
    if (!barrier) return;
    const b = barrier;
    barrier = null;
    b.release();
  }

  // ---- the seal: clearing all data stops every writer for the rest of the page ----

  let sealed = false;
  const running = new Set<Promise<unknown>>();

  /**
   * No writer of any queue starts again in this page, whether it was queued before or after;
   * resolves once the writers already running have finished.
   */
  async function sealWrites(): Promise<void> {
    sealed = true;
    while (running.size) await Promise.allSettled([...running]);
  }

  // ---- the serial write queue ----

  function writeQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): WriteQueue<A> {
    let last: Promise<void> = Promise.resolve();
    return {
      run(...args: A) {
        const held = barrier?.promise;
        const write = last.then(async () => {
          if (held) await held;
          if (sealed) await never;
          let pending: Promise<void> | undefined;
          try {
            pending = writer(...args);
            running.add(pending);
            await pending;
          } catch (e) {
            reportWriteFailure(label, e);
            throw e;
          } finally {
            if (pending) running.delete(pending);
          }
          clearWriteFailure(label);
        });
        last = write.catch(ignore);
        return write;
      },
      settled: () => last,
    };
  }

  return { writeQueue, holdWrites, releaseWrites, sealWrites, setNoticeSink };
}

/** The page's write queues. */
export const pageWrites = createWrites();
export const { writeQueue, holdWrites, releaseWrites, sealWrites, setNoticeSink } = pageWrites;

// ---- the hydration guard ----

/**
 * A writer that drops writes until its store has read its documents: writing before the read
 * would replace the stored documents with empty ones. A dropped write counts as done.
 */
export function guardHydrated<A extends unknown[]>(
  store: string,
  hydrated: () => boolean,
  writer: (...args: A) => Promise<void>,
): (...args: A) => Promise<void> {
  return async (...args: A) => {
    if (!hydrated()) {
      console.warn("[" + store + "] 还没读完就想写,已拦下");
      return;
    }
    await writer(...args);
  };
}

export const readFailedText = (store: string) => "[" + store + "] 读取失败,本次进入只读";
