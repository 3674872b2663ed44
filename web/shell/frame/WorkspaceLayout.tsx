// A workspace view's content beside the collapsible chat column.
import { MessageCircle, PanelRightClose } from "lucide-react";
import { useState, type ReactNode } from "react";
import { cx } from "../../ui/marks";
import { CHAT_WIDTH, chatColumn } from "../layout";
import { useViewportWidth } from "./useViewportWidth";
import { useShellViews } from "./views";

export function WorkspaceLayout({ children, detail }: { children?: ReactNode; detail?: ReactNode }) {
  const width = useViewportWidth();
  const [override, setOverride] = useState<boolean | null>(null);
  const state = chatColumn(width, override);
  const collapsed = state === "collapsed";
  const toggle = () => setOverride(!collapsed);
  const ChatPane = useShellViews().chatPane;
  return (
    <div className="workspace-layout" data-chat={state}>
      <div className="workspace-content">{children}</div>
      {detail}
      {state !== "none" && (
        <aside
          className={cx("workspace-chat", collapsed && "is-collapsed")}
          style={collapsed ? undefined : { width: CHAT_WIDTH }}
          aria-label="对话"
          data-testid="workspace-chat"
        >
          {ChatPane ? (
            <ChatPane collapsed={collapsed} onToggle={toggle} />
          ) : (
            !collapsed && (
              <div className="chat-empty">
                <button
                  type="button"
                  className="rbtn chat-fold"
                  aria-label="收起对话"
                  title="收起对话"
                  onClick={toggle}
                >
                  <PanelRightClose size={18} aria-hidden="true" />
                </button>
              </div>
            )
          )}
        </aside>
      )}
      {collapsed && !ChatPane && (
        <button type="button" className="rbtn chat-reopen" aria-label="打开对话" title="打开对话" onClick={toggle}>
          <MessageCircle size={18} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
