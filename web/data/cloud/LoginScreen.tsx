// The sign-in screen: method list, identity, code, and the choice for an identity without account.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { ChevronLeft, LoaderCircle, Mail, MessageCircle, Smartphone, Apple, Users } from "lucide-react";
import { Badge, Button, Card, Wordmark } from "../../ui";
import { useToasts } from "../../ui/toasts";
import { platform } from "../../shell/platform";
import { useApp } from "../prefs";
import { legalPage } from "../settings/sections";
import { useAccountStore, type IdentityKind } from "./useAccount";
import {
  CODE_COOLDOWN_MS,
  fieldText,
  formatError,
  IDENTITY_LABEL,
  isSubmitKey,
  maskTarget,
  METHOD_LABEL,
  methodListView,
  methodsOf,
  readLoginProgress,
  validTarget,
  writeLoginProgress,
  type SignInMethod,
} from "./loginRules";
import { OtpCells } from "./OtpCells";
import { useLocalAi } from "../../assistant/localAi";
import "./login.css";

type Stage = "home" | "ident" | "code";

const METHOD_ICON: Record<string, typeof Mail> = {
  phone: Smartphone,
  email: Mail,
  wechat: MessageCircle,
  qq: Users,
  apple: Apple,
};

const hhmm = (t: number) => {
  const d = new Date(t);
  return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0");
};

function openLegal(page: "terms" | "privacy") {
  const url = legalPage(__NYSK_SETTINGS__.webHost, page);
  if (url) void platform.openExternal(url);
}

function MethodRow({
  method,
  primary,
  focus,
  onOpen,
}: {
  method: SignInMethod;
  primary: boolean;
  focus?: boolean;
  onOpen(): void;
}) {
  const Icon = METHOD_ICON[method.kind] ?? Mail;
  const label = METHOD_LABEL[method.kind] ?? method.kind;
  return (
    <button
      type="button"
      className={"login-method t-press" + (primary ? " primary" : "") + (method.available ? "" : " off")}
      data-kind={method.kind}
      autoFocus={focus}
      onClick={onOpen}
    >
      <Icon size={18} aria-hidden className="login-method-icon" />
      <span className="login-method-label">{label}</span>
      {method.available ? null : <Badge>未开通</Badge>}
    </button>
  );
}

/** The identity field of the sign-in and binding flows, with its format error and send button. */
export function IdentityField({
  kind,
  value,
  onValue,
  onSend,
  placeholder,
  extra,
}: {
  kind: IdentityKind;
  value: string;
  onValue(v: string): void;
  onSend(target: string): void;
  placeholder?: string;
  extra?: ReactNode;
}) {
  const store = useAccountStore();
  const a = store();
  const [blurred, setBlurred] = useState(false);
  const [tried, setTried] = useState(false);
  const valid = validTarget(kind, value);
  const active = valid && !a.busy && a.countdown === 0 && a.errorCode !== "EMAIL_DOMAIN_UNSUPPORTED";
  const send = () => {
    setTried(true);
    if (active) onSend(kind === "email" ? value.toLowerCase() : value);
  };
  const label = a.busy ? "正在发送…" : a.countdown > 0 ? a.countdown + " 秒后可重发" : "获取验证码";
  return (
    <div className="login-ident">
      <div className="login-field">
        {kind === "phone" ? <span className="login-prefix">+86</span> : null}
        <input
          className="login-input"
          autoFocus
          inputMode={kind === "phone" ? "numeric" : "email"}
          placeholder={placeholder ?? (kind === "email" ? "邮箱地址" : "手机号")}
          value={value}
          onChange={(e) => onValue(fieldText(kind, e.target.value))}
          onBlur={() => setBlurred(true)}
          onKeyDown={(e) => {
            if (isSubmitKey(e)) {
              e.preventDefault();
              send();
            }
          }}
        />
      </div>
      {value && !valid && (blurred || tried) ? <p className="login-err">{formatError(kind)}</p> : null}
      {a.error ? (
        <p className={a.errorCode === "EMAIL_DOMAIN_UNSUPPORTED" ? "login-warn" : "login-err"}>{a.error}</p>
      ) : null}
      {extra}
      <Button className="login-send" disabled={!active} onClick={send}>
        {label}
      </Button>
    </div>
  );
}

/** "已发到 " + the masked target, with the validity the server gave. */
export function sentToText(kind: IdentityKind, target: string, ttl: number | null): string {
  return "已发到 " + maskTarget(kind, target) + (ttl !== null ? " · " + ttl + " 分钟内有效" : "");
}

export function LoginScreen({ forced, localReady }: { forced: boolean; localReady?: boolean }) {
  const store = useAccountStore();
  const modelReady = useLocalAi((s) => s.ready);
  const a = store();
  const markEntered = useApp((s) => s.markEntered);
  const toast = useToasts((s) => s.push);
  const [stage, setStage] = useState<Stage>("home");
  const [channel, setChannel] = useState<IdentityKind>("phone");
  const [target, setTarget] = useState("");
  const [code, setCode] = useState("");
  const [moreOpen, setMoreOpen] = useState<boolean | null>(null);

  useEffect(() => {
    const progress = readLoginProgress();
    if (!progress) return;
    setChannel(progress.channel);
    setTarget(progress.target);
    setStage("code");
    const left = Math.ceil((progress.cooldownUntil - Date.now()) / 1000);
    if (left > 0) store.getState().resumeCountdown(left);
  }, []);
  useEffect(() => {
    if (a.authed || a.pendingIdentity) writeLoginProgress(null);
  }, [a.authed, a.pendingIdentity]);

  const enter = () => {
    markEntered();
    a.closeLogin();
  };
  const toIdent = (kind: IdentityKind) => {
    setChannel(kind);
    setTarget("");
    setCode("");
    setStage("ident");
  };
  const backFromCode = () => {
    writeLoginProgress(null);
    setCode("");
    setStage("ident");
  };
  const send = async (to: string) => {
    setTarget(to);
    await a.sendCode(to);
    if (store.getState().error) return;
    writeLoginProgress({ stage: "code", channel, target: to, cooldownUntil: Date.now() + CODE_COOLDOWN_MS });
    setCode("");
    setStage("code");
  };
  const complete = useCallback((full: string) => void store.getState().login(target, full), [target]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      const s = store.getState();
      if (s.pendingIdentity) {
        s.dropPendingIdentity();
        setStage("ident");
      } else if (stage === "code") backFromCode();
      else if (stage === "ident") setStage("home");
      else if (!forced) s.closeLogin();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [stage, forced]);

  const methods = methodsOf(a.methods);
  const view = methodListView(a.methodsState, methods !== null && methods.length > 0, a.anyAvailable, a.enabled);
  const primary = (methods ?? []).filter((m) => m.group === "primary");
  const more = (methods ?? []).filter((m) => m.group !== "primary");
  const showMore = moreOpen ?? more.length > primary.length;
  const openMethod = (m: SignInMethod) => {
    const label = METHOD_LABEL[m.kind] ?? m.kind;
    if (!m.available) toast({ text: "内测期未开放", icon: "bell", ttl: 6000 });
    else if (m.kind === "phone" || m.kind === "email") toIdent(m.kind);
    else toast({ text: label + "尚未接入", icon: "bell" });
  };
  const back = (onClick: () => void) => (
    <button type="button" className="login-back t-press" onClick={onClick}>
      <ChevronLeft size={16} aria-hidden />
      返回
    </button>
  );

  let body: ReactNode;
  if (a.pendingIdentity) {
    const p = a.pendingIdentity;
    body = (
      <div className="login-stage" data-stage="choice">
        {back(() => {
          a.dropPendingIdentity();
          setStage("ident");
        })}
        <h2 className="login-title">{p.identityMasked + " 还没有账号"}</h2>
        <Button autoFocus className="login-wide" onClick={() => !a.busy && void a.signupFirstTime()}>
          我是第一次用栖禾
        </Button>
        {p.others.map((kind) => (
          <Button
            key={kind}
            v="o"
            className="login-wide"
            onClick={() => {
              if (a.busy) return;
              a.chooseExisting();
              toIdent(kind);
            }}
          >
            {"我之前用" + IDENTITY_LABEL[kind] + "登录过"}
          </Button>
        ))}
        {a.busy ? <p className="login-hint">正在创建账号…</p> : null}
        {a.error ? <p className="login-err">{a.error}</p> : null}
      </div>
    );
  } else if (stage === "ident") {
    body = (
      <div className="login-stage" data-stage="ident">
        {back(() => setStage("home"))}
        <h2 className="login-title">{channel === "email" ? "邮箱登录" : "手机号登录"}</h2>
        {a.bindAfterLogin ? (
          <p className="login-hint">{"登录后," + a.bindAfterLogin.identityMasked + " 会绑到这个账号"}</p>
        ) : null}
        <IdentityField key={channel} kind={channel} value={target} onValue={setTarget} onSend={(to) => void send(to)} />
      </div>
    );
  } else if (stage === "code") {
    body = (
      <div className="login-stage" data-stage="code">
        {back(backFromCode)}
        <h2 className="login-title">填验证码</h2>
        <p className="login-hint">{sentToText(channel, target, a.codeTtlMinutes)}</p>
        <OtpCells value={code} onChange={setCode} onComplete={complete} disabled={a.busy} />
        {a.error ? (
          <p className="login-err">{a.errorCode === "CODE_EXPIRED" ? "验证码过期了 —— 重发一条" : a.error}</p>
        ) : null}
        {a.busy ? <p className="login-hint">正在验证…</p> : null}
        {a.devCodeHint ? (
          <p className="login-dev">{"开发模式验证码:" + a.devCodeHint + "(生产经邮件/短信下发)"}</p>
        ) : null}
        {channel === "email" ? <p className="login-faint">没收到?看看垃圾邮件</p> : null}
        <div className="login-row">
          {a.countdown > 0 ? (
            <span className="login-faint">{a.countdown + " 秒后可重发"}</span>
          ) : (
            <Button v="g" disabled={a.busy} onClick={() => void send(target)}>
              重发验证码
            </Button>
          )}
          <Button v="g" onClick={backFromCode}>
            {channel === "email" ? "换个邮箱" : "换个号码"}
          </Button>
        </div>
      </div>
    );
  } else {
    body = (
      <div className="login-stage" data-stage="home">
        <div className="login-brand">
          <Wordmark />
          <span className="login-name">栖禾</span>
        </div>
        {view === "loading" ? (
          <p className="login-hint login-loading">
            <LoaderCircle size={16} className="login-spin" aria-hidden />
            正在取登录方式…
          </p>
        ) : null}
        {view === "failed" ? (
          <Card className="login-card">
            <h3 className="login-card-t">现在连不上登录服务</h3>
            <p className="login-card-d">网络通了点「重新检查」,或先进去用。</p>
            <div className="login-row">
              <Button autoFocus onClick={enter}>
                先进去用
              </Button>
              <Button v="o" onClick={() => void a.loadMethods()}>
                重新检查
              </Button>
            </div>
            {a.methodsCheckedAt !== null ? (
              <p className="login-faint">{"刚查过 " + hhmm(a.methodsCheckedAt) + " · 没连上"}</p>
            ) : null}
          </Card>
        ) : null}
        {view === "zero" ? (
          <>
            <Card className="login-card">
              <h3 className="login-card-t">现在还没有可用的登录方式</h3>
              <p className="login-card-d">
                {"开通后这里会自己出现。先进去用 —— " +
                  ((localReady ?? modelReady) ? "日程、提醒、本机对话" : "日程、提醒") +
                  "都不需要账号。"}
              </p>
              <Button autoFocus onClick={enter}>
                先进去用
              </Button>
            </Card>
            <div className="login-methods">
              {(methods ?? []).map((m) => (
                <MethodRow key={m.kind} method={m} primary={false} onOpen={() => openMethod(m)} />
              ))}
            </div>
            <Button v="o" disabled={a.methodsState === "loading"} onClick={() => void a.loadMethods()}>
              {a.methodsState === "loading" ? "正在检查…" : "重新检查"}
            </Button>
            {a.methodsCheckedAt !== null ? (
              <p className="login-faint">{"刚查过 " + hhmm(a.methodsCheckedAt) + " · 还没有开通的方式"}</p>
            ) : null}
          </>
        ) : null}
        {view === "list" ? (
          <div className="login-methods">
            {primary.map((m, i) => (
              <MethodRow key={m.kind} method={m} primary={i === 0} focus={i === 0} onOpen={() => openMethod(m)} />
            ))}
            {more.length ? (
              <button
                type="button"
                className="login-more t-press"
                aria-expanded={showMore}
                onClick={() => setMoreOpen(!showMore)}
              >
                {"更多登录方式 (" + more.length + ")"}
              </button>
            ) : null}
            {showMore
              ? more.map((m) => <MethodRow key={m.kind} method={m} primary={false} onOpen={() => openMethod(m)} />)
              : null}
          </div>
        ) : null}
        <p className="login-legal">
          登录即表示同意
          <button type="button" className="login-link" onClick={() => openLegal("terms")}>
            《用户协议》
          </button>
          与
          <button type="button" className="login-link" onClick={() => openLegal("privacy")}>
            《隐私政策》
          </button>
        </p>
      </div>
    );
  }

  return (
    <div className="login" data-testid="login-screen">
      {forced ? null : (
        <button type="button" className="login-skip t-press" onClick={() => a.closeLogin()}>
          先不登录
        </button>
      )}
      <div className="login-panel">{body}</div>
    </div>
  );
}
