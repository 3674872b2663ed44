// The account section's bound identities and the rows that bind the other kind of identity.
import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "../../ui";
import { useToasts } from "../../ui/toasts";
import { SettingsRow } from "../settings/rows";
import { IdentityField, sentToText } from "./LoginScreen";
import { IDENTITY_LABEL, methodsOf } from "./loginRules";
import { OtpCells } from "./OtpCells";
import { useAccountStore, type IdentityKind } from "./useAccount";

type BindStage = "idle" | "input" | "code";

export function AccountBinding({ kind }: { kind: IdentityKind }) {
  const store = useAccountStore();
  const a = store();
  const toast = useToasts((s) => s.push);
  const [stage, setStage] = useState<BindStage>("idle");
  const [target, setTarget] = useState("");
  const [code, setCode] = useState("");
  const [binding, setBinding] = useState(false);
  const bindingRef = useRef(false);
  const label = IDENTITY_LABEL[kind];

  const reset = () => {
    store.setState({ error: "", errorCode: "", devCodeHint: "", countdown: 0 });
    setTarget("");
    setCode("");
  };
  const cancel = () => {
    reset();
    setStage("idle");
  };
  const send = async (to: string) => {
    setTarget(to);
    await a.sendCode(to);
    if (!store.getState().error) {
      setCode("");
      setStage("code");
    }
  };
  const complete = useCallback(
    async (full: string) => {
      if (bindingRef.current) return;
      bindingRef.current = true;
      setBinding(true);
      const ok = await store.getState().bindIdentity(target, full);
      bindingRef.current = false;
      setBinding(false);
      if (ok) {
        toast({ text: label + "已绑定", icon: "check" });
        setStage("idle");
      }
    },
    [target, label, toast],
  );
  useEffect(() => {
    if (stage !== "input") return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && cancel();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  if (stage === "idle")
    return (
      <SettingsRow title={"绑定" + label} desc={"绑上之后,用" + label + "登录进的也是这个账号"}>
        <Button
          v="o"
          onClick={() => {
            reset();
            setStage("input");
          }}
        >
          绑定
        </Button>
      </SettingsRow>
    );
  return (
    <div className="srow bind-row" data-testid={"bind-" + kind}>
      <div className="srow-label">
        <div className="srow-title">{"绑定" + label}</div>
        {stage === "input" ? (
          <IdentityField kind={kind} value={target} onValue={setTarget} onSend={(to) => void send(to)} />
        ) : (
          <div className="bind-code">
            <p className="login-hint">{sentToText(kind, target, a.codeTtlMinutes)}</p>
            <OtpCells value={code} onChange={setCode} onComplete={(c) => void complete(c)} disabled={binding} />
            {binding ? <p className="login-hint">正在绑定…</p> : null}
            {a.error ? <p className="login-err">{a.error}</p> : null}
            {a.devCodeHint ? <p className="login-dev">{"开发模式验证码:" + a.devCodeHint}</p> : null}
            {a.countdown > 0 ? (
              <span className="login-faint">{a.countdown + " 秒后可重发"}</span>
            ) : (
              <Button v="g" disabled={a.busy} onClick={() => void send(target)}>
                重发验证码
              </Button>
            )}
          </div>
        )}
      </div>
      <div className="srow-ctl">
        <Button v="g" onClick={cancel}>
          取消
        </Button>
      </div>
    </div>
  );
}

/** Phone, then e-mail: a bound identity other than the signed-in one, or the binding row when offered. */
export function AccountBindings() {
  const store = useAccountStore();
  const a = store();
  const offered = (methodsOf(a.methods) ?? []).filter((m) => m.available).map((m) => m.kind);
  const signedIn = a.identityMasked || a.phoneMasked;
  return (
    <>
      {(["phone", "email"] as const).map((kind) => {
        const slot = a.identitySlots?.[kind] ?? null;
        if (slot) return slot !== signedIn ? <SettingsRow key={kind} title={IDENTITY_LABEL[kind]} desc={slot} /> : null;
        return offered.includes(kind) ? <AccountBinding key={kind} kind={kind} /> : null;
      })}
    </>
  );
}
