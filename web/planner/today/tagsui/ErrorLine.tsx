import type { ReactNode } from "react";

/** The tag UIs' error line; nothing when there is no error. */
export function ErrorLine({ error, children }: { error: string; children?: ReactNode }) {
  if (!error) return null;
  return (
    <div className="tag-error" role="alert">
      {error}
      {children}
    </div>
  );
}
