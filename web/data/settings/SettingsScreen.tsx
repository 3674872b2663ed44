// The settings view: a list of sections beside the one shown.
import { useEffect, useRef, useState, type ComponentType } from "react";
import { Bell, Bot, Info, Link2, Settings2, UserRound, type LucideIcon } from "lucide-react";
import { cx } from "../../ui/marks";
import { useNav } from "../../shell/navigation";
import { AboutSection, AccountSection, ConnectSection, GeneralSection, type SettingsHosts } from "./sections";
import "./settings.css";

export type SettingsSectionKey = "general" | "reminders" | "connect" | "ai" | "account" | "about";

export const SETTINGS_SECTIONS: readonly { key: SettingsSectionKey; label: string; icon: LucideIcon }[] = [
  { key: "general", label: "通用", icon: Settings2 },
  { key: "reminders", label: "提醒", icon: Bell },
  { key: "connect", label: "连接", icon: Link2 },
  { key: "ai", label: "AI 与隐私", icon: Bot },
  { key: "account", label: "账号与订阅", icon: UserRound },
  { key: "about", label: "关于", icon: Info },
];

/** What other parts of the program put into the settings screen. */
export interface SettingsScreenHosts extends SettingsHosts {
  RemindersSection?: ComponentType;
  AiSection?: ComponentType;
}

/** The section to show first: account when opened for sync, else general. */
export function initialSection(settingsFocus: string | null): SettingsSectionKey {
  return settingsFocus === "sync" ? "account" : "general";
}

function isMemoryTarget(target: unknown): boolean {
  return !!target && typeof target === "object" && (target as { kind?: unknown }).kind === "memory";
}

export function SettingsScreen({ hosts = {} }: { hosts?: SettingsScreenHosts }) {
  const focus = useNav((s) => s.settingsFocus);
  const searchTarget = useNav((s) => s.searchTarget);
  const [section, setSection] = useState<SettingsSectionKey>(() => initialSection(focus));
  const nav = useRef<HTMLElement>(null);

  useEffect(() => {
    if (focus === "sync") setSection("account");
  }, [focus]);
  useEffect(() => {
    if (isMemoryTarget(searchTarget)) setSection("ai");
  }, [searchTarget]);
  useEffect(() => {
    const list = nav.current;
    const button = list?.querySelector<HTMLElement>(".setnav-b.on");
    if (!list || !button || list.scrollWidth <= list.clientWidth) return;
    const margin = 12;
    const left = button.offsetLeft - list.offsetLeft;
    if (left - margin < list.scrollLeft) list.scrollLeft = left - margin;
    else if (left + button.offsetWidth + margin > list.scrollLeft + list.clientWidth)
      list.scrollLeft = left + button.offsetWidth + margin - list.clientWidth;
  }, [section]);

  const hosted: Partial<Record<SettingsSectionKey, ComponentType | undefined>> = {
    reminders: hosts.RemindersSection,
    ai: hosts.AiSection,
  };
  const sections = SETTINGS_SECTIONS.filter((s) => !(s.key in hosted) || hosted[s.key]);
  const Hosted = hosted[section];

  return (
    <div className="settings-page settings-content" data-testid="settings-screen">
      <h1 className="settings-h">设置</h1>
      <div className="setwrap">
        <nav className="setnav" aria-label="设置分类" ref={nav}>
          {sections.map(({ key, label, icon: Icon }) => (
            <button
              key={key}
              type="button"
              className={cx("setnav-b t-press", key === section && "on")}
              aria-current={key === section ? "page" : undefined}
              onClick={() => setSection(key)}
            >
              <Icon size={16} aria-hidden />
              {label}
            </button>
          ))}
        </nav>
        <div className="setbody">
          {section === "general" ? <GeneralSection /> : null}
          {section === "connect" ? <ConnectSection /> : null}
          {section === "account" ? <AccountSection hosts={hosts} /> : null}
          {section === "about" ? <AboutSection hosts={hosts} /> : null}
          {Hosted ? <Hosted /> : null}
        </div>
      </div>
    </div>
  );
}
