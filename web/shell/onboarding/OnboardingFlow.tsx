// The first-use dialog: a name, a try of the mini-bar hotkey, a first item in plain language.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { Check, Keyboard } from "lucide-react";
import { keyPressMatches } from "../../data/hotkey";
import { useApp } from "../../data/prefs";
import { HotkeyCapture, HOTKEY_SAVED } from "../../data/settings/HotkeyCapture";
import { setTelemetryEnabled, telemetryEnabled } from "../../data/telemetry";
import { useSchedule } from "../../planner/scheduleStore";
import { firstCharacters } from "../../ui/controls";
import { AssistantMark } from "../../ui/marks";
import { useToasts } from "../../ui/toasts";
import { platform as defaultPlatform } from "../platform";
import type { Platform } from "../platformTypes";
import { isSubmitKey } from "../../ui/keys";
import {
  createFirstItem,
  EXAMPLES,
  FIRST_ITEM_MAX,
  NAME_MAX,
  ONLY_TIME_TOAST,
  showItemNoted,
} from "./firstItem";
import "./onboarding.css";

type FlowPlatform = Pick<Platform, "kind" | "capabilities" | "onMiniToggled">;

/** Steps of this page: the hotkey step only where a hotkey can be tried. */
export function onboardingSteps(p: Pick<Platform, "kind" | "capabilities">): ("name" | "hotkey" | "item")[] {
  const nativeWithoutHotkey = p.kind !== "mock" && !p.capabilities.hotkey;
  return nativeWithoutHotkey ? ["name", "item"] : ["name", "hotkey", "item"];
}

const widen = (hotkey: string) => hotkey.split("+").join(" + ");

function StepDots({ at, count }: { at: number; count: number }) {
  return (
    <div className="ftu-dots" aria-label={"第 " + (at + 1) + " 步"}>
      {Array.from({ length: count }, (_, i) => (
        <span key={i} className={"ftu-dot" + (i === at ? " on" : "")} />
      ))}
      <span className="ftu-count">{at + 1 + " / " + count}</span>
    </div>
  );
}

function submitOnEnter(go: () => void) {
  return (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (isSubmitKey(e)) {
      e.preventDefault();
      go();
    }
  };
}

export function OnboardingFlow({ platform = defaultPlatform }: { platform?: FlowPlatform }) {
  const ftuDone = useApp((s) => s.ftuDone);
  const hydrated = useApp((s) => s.prefsHydrated);
  const hotkey = useApp((s) => s.hotkey);
  const steps = onboardingSteps(platform);
  const [at, setAt] = useState(0);
  const [name, setName] = useState("");
  const [pressed, setPressed] = useState(false);
  const [item, setItem] = useState("");
  const [tracking, setTracking] = useState(() => telemetryEnabled());
  const card = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const step = steps[at];

  useEffect(() => {
    field.current?.focus();
  }, [step]);

  useEffect(() => {
    if (step !== "hotkey" || pressed) return;
    const onKey = (e: KeyboardEvent) => {
      if (!keyPressMatches(hotkey, e)) return;
      e.preventDefault();
      setPressed(true);
    };
    window.addEventListener("keydown", onKey, true);
    const off = platform.onMiniToggled(() => setPressed(true));
    return () => {
      window.removeEventListener("keydown", onKey, true);
      off();
    };
  }, [step, pressed, hotkey, platform]);

  if (!hydrated || ftuDone) return null;

  const finish = () => useApp.getState().completeFtu(name.trim());
  const next = () => setAt((i) => Math.min(i + 1, steps.length - 1));

  const submitItem = () => {
    const text = item.trim();
    if (!text) return finish();
    const s = useSchedule.getState();
    const result = createFirstItem(text, { kind: "chat", text, at: new Date().toISOString() }, (d, src) =>
      s.addDraft(d, src),
    );
    if (result.status === "only-time") {
      useToasts.getState().push({ text: ONLY_TIME_TOAST, icon: "undo", ttl: 6000 });
      return;
    }
    showItemNoted(result, {
      push: (t) => useToasts.getState().push(t),
      undoCreateTodo: (id) => useSchedule.getState().undoCreateTodo(id),
      undoCreateEvent: (id) => useSchedule.getState().undoCreateEvent(id),
      restoreTodoExact: (t) => useSchedule.getState().restoreTodoExact(t),
      restoreEventExact: (e) => useSchedule.getState().restoreEventExact(e),
    });
    finish();
  };

  // Keyboard focus stays inside the dialog.
  const keepFocus = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Tab" || !card.current) return;
    const focusable = [...card.current.querySelectorAll<HTMLElement>("button:not([disabled]), input")];
    if (!focusable.length) return;
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <div className="ftu-backdrop">
      <div
        ref={card}
        className="ftu-card modal"
        role="dialog"
        aria-modal="true"
        aria-label="首次使用引导"
        data-modal
        onKeyDown={keepFocus}
      >
        {step === "name" ? (
          <>
            <AssistantMark size={44} />
            <h2 className="ftu-t">我该怎么称呼你?</h2>
            <p className="ftu-s">往后我都这么叫你 —— 随时能改。</p>
            <input
              ref={field}
              className="ftu-input"
              placeholder="名字或昵称"
              aria-label="名字或昵称"
              value={name}
              onChange={(e) => setName(firstCharacters(e.target.value, NAME_MAX))}
              onKeyDown={submitOnEnter(next)}
            />
            <div className="ftu-acts">
              <button type="button" className="bp t-press" onClick={next}>
                就叫这个
              </button>
            </div>
          </>
        ) : null}
        {step === "hotkey" ? (
          <>
            <span className={"ftu-icon" + (pressed ? " ok" : "")} aria-hidden>
              {pressed ? <Check size={26} /> : <Keyboard size={26} />}
            </span>
            <h2 className="ftu-t">{pressed ? "按到了" : "按一下 " + widen(hotkey) + " 试试"}</h2>
            <div className="ftu-caps" aria-label={hotkey}>
              {hotkey.split("+").map((part, i) => (
                <span key={i} className="ftu-capwrap">
                  {i > 0 ? <span className="ftu-plus">+</span> : null}
                  <kbd className="ftu-cap">{part}</kbd>
                </span>
              ))}
            </div>
            <div className="ftu-acts">
              <HotkeyCapture
                hotkey={hotkey}
                compact
                onSave={(combo) => {
                  useApp.getState().setPrefs({ hotkey: combo });
                  useToasts.getState().push({ text: HOTKEY_SAVED, icon: "check" });
                }}
              />
              {pressed ? null : (
                <button type="button" className="bg t-press" onClick={next}>
                  按不出来,先跳过
                </button>
              )}
              <button type="button" className="bp t-press" disabled={!pressed} onClick={next}>
                下一步
              </button>
            </div>
          </>
        ) : null}
        {step === "item" ? (
          <>
            <h2 className="ftu-t">记第一件事</h2>
            <p className="ftu-s">说人话就行,我来拆时间。</p>
            <input
              ref={field}
              className="ftu-input"
              placeholder="比如:明天下午 3 点和老王过合同"
              aria-label="第一件事"
              value={item}
              onChange={(e) => setItem(e.target.value.slice(0, FIRST_ITEM_MAX))}
              onKeyDown={submitOnEnter(submitItem)}
            />
            <div className="ftu-chips">
              {EXAMPLES.map((x) => (
                <button
                  key={x}
                  type="button"
                  className="ftu-chip t-press"
                  onClick={() => {
                    setItem(x);
                    field.current?.focus();
                  }}
                >
                  {x}
                </button>
              ))}
            </div>
            <div className="ftu-acts">
              <button type="button" className="bg t-press" onClick={finish}>
                以后再说
              </button>
              <button type="button" className="bp t-press" onClick={submitItem}>
                记下来,开始用
              </button>
            </div>
            <p className="ftu-note">
              栖禾会记一些<strong>匿名</strong>的使用情况(比如建了几条日程、提醒响没响),用来知道哪儿不好用。
              <br />
              <strong>绝不含你的对话、日程和记忆内容</strong>,也和你的账号无关。
              <button
                type="button"
                className="ftu-switch"
                onClick={() => {
                  setTelemetryEnabled(!tracking);
                  setTracking(!tracking);
                }}
              >
                {tracking ? "不想参与?点这里关掉" : "已关掉 · 点这里重新开启"}
              </button>
            </p>
          </>
        ) : null}
        <StepDots at={at} count={steps.length} />
      </div>
    </div>
  );
}
