// The settings section 提醒: the same rules as the reminders view, and two preferences.
import { useApp } from "../../data/prefs";
import { useNav } from "../../shell/navigation";
import { SettingsGroup, SettingsRow } from "../../data/settings/rows";
import { AUTO_NEXT_TEXT } from "../../focus/focusRules";
import { platform } from "../../shell/platform";
import { Badge, Toggle } from "../../ui/controls";
import { TimeInput } from "../../ui/TimeInput";
import { hhmm } from "./engine";
import { LEAD_CHOICES, leadChoiceText } from "./rules";
import { useReminders } from "./store";
import { rulePatch } from "./viewRows";
import "./reminders.css";

function TimeField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return <TimeInput className="rm-time-field" label={label} value={value} onChange={onChange} />;
}

export function RemindersSection() {
  const { care, setCare, pausedUntil, pause, resume } = useReminders();
  const focusOnDue = useApp((s) => s.focusOnDue);
  const autoNext = useApp((s) => s.focusAutoNext);
  const setPrefs = useApp((s) => s.setPrefs);
  const paused = pausedUntil > Date.now();
  const master = care.careEnabled;
  return (
    <div className="setbody" data-testid="reminders-section">
      <SettingsGroup title="日程与待办">
        <SettingsRow title="默认提前提醒">
          <select className="rm-select" value={care.defaultRemindMin} onChange={(e) => setCare({ defaultRemindMin: Number(e.target.value) })}>
            {LEAD_CHOICES.map((m) => (
              <option key={m} value={m}>
                {leadChoiceText(m)}
              </option>
            ))}
          </select>
        </SettingsRow>
        <SettingsRow title="没定时刻的待办几点响">
          <TimeField label="没定时刻的待办几点响" value={care.todoRemindTime} onChange={(v) => setCare({ todoRemindTime: v })} />
        </SettingsRow>
        <SettingsRow title="到点提醒抢焦点" desc="只有日程到点会打断你,其他都静默。">
          <Toggle on={focusOnDue} onChange={() => setPrefs({ focusOnDue: !focusOnDue })} />
        </SettingsRow>
        <SettingsRow title="错过的提醒">
          <Badge tone="accent">始终开启</Badge>
        </SettingsRow>
      </SettingsGroup>
      <SettingsGroup title="专注">
        <SettingsRow title="休息完自动开始下一个番茄" desc={AUTO_NEXT_TEXT}>
          <Toggle on={autoNext} onChange={() => setPrefs({ focusAutoNext: !autoNext })} />
        </SettingsRow>
      </SettingsGroup>
      <SettingsGroup title="每日两次">
        <SettingsRow title="早安简报">
          {care.brief && <TimeField label="早安简报几点" value={care.briefTime} onChange={(v) => setCare({ briefTime: v })} />}
          <Toggle on={care.brief} onChange={() => setCare(rulePatch("brief", care)!)} />
        </SettingsRow>
        <SettingsRow title="晚间回顾">
          {care.review && <TimeField label="晚间回顾几点" value={care.reviewTime} onChange={(v) => setCare({ reviewTime: v })} />}
          <Toggle on={care.review} onChange={() => setCare(rulePatch("review", care)!)} />
        </SettingsRow>
        {care.brief && (
          <SettingsRow title="简报里带天气" desc="留空就不带天气">
            <input className="rm-city" maxLength={20} placeholder="城市,如:北京" value={care.city} onChange={(e) => setCare({ city: e.target.value.slice(0, 20) })} />
          </SettingsRow>
        )}
      </SettingsGroup>
      {platform.capabilities.tray && (
        <SettingsGroup title="生活关怀" note="托盘角标,不抢焦点">
          <SettingsRow title="总开关">
            <Toggle on={master} onChange={() => setCare({ careEnabled: !master })} />
          </SettingsRow>
          <SettingsRow title="喝水" desc={"工作时段内每 " + care.waterEveryH + " 小时"}>
            <select className="rm-select" disabled={!master} value={care.waterEveryH} onChange={(e) => setCare({ waterEveryH: Number(e.target.value) })}>
              {[1, 2, 3, 4].map((h) => (
                <option key={h} value={h}>
                  每 {h} 小时
                </option>
              ))}
            </select>
            <Toggle on={master && care.water} disabled={!master} onChange={() => setCare({ water: !care.water })} />
          </SettingsRow>
          <SettingsRow title="久坐" desc={"前台累计 " + care.sitEveryMin + " 分钟后"}>
            <select className="rm-select" disabled={!master} value={care.sitEveryMin} onChange={(e) => setCare({ sitEveryMin: Number(e.target.value) })}>
              {[45, 60, 90, 120].map((m) => (
                <option key={m} value={m}>
                  {m} 分钟
                </option>
              ))}
            </select>
            <Toggle on={master && care.sit} disabled={!master} onChange={() => setCare({ sit: !care.sit })} />
          </SettingsRow>
        </SettingsGroup>
      )}
      <SettingsGroup title="别打扰我">
        <SettingsRow title="勿扰时段" desc="只记不响,结束后合并补发">
          <TimeField label="勿扰开始" value={care.quietStart} onChange={(v) => setCare({ quietStart: v })} />
          <span>–</span>
          <TimeField label="勿扰结束" value={care.quietEnd} onChange={(v) => setCare({ quietEnd: v })} />
        </SettingsRow>
        <SettingsRow title="会议中自动静默">
          <Toggle on={care.meeting} onChange={() => setCare({ meeting: !care.meeting })} />
        </SettingsRow>
        <SettingsRow title="暂停提醒" desc="托盘右键也能一键暂停。">
          <button type="button" className={"rm-btn" + (paused ? " on" : "")} onClick={() => (paused ? resume() : pause(60))}>
            {paused ? "已暂停至 " + hhmm(pausedUntil) + " · 恢复" : "暂停 1 小时"}
          </button>
        </SettingsRow>
      </SettingsGroup>
      <button type="button" className="rm-set-link" onClick={() => useNav.getState().setView("reminders")}>
        今天会响什么、每条规则今天怎么样了 —— 在「提醒」页看
      </button>
    </div>
  );
}
