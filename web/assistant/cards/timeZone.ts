// The hint shown when a call's time was written in another zone than the device's.
const STAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?([+-])(\d{2}):?(\d{2})$/;

/** "原文按 UTC+9:9月5日 15:00", or null when the time carries no other offset. */
export function timeZoneHint(args: Record<string, unknown> | undefined, deviceOffsetMin?: (at: number) => number): string | null {
  if (!args) return null;
  const due = typeof args.dueAt === "string" ? args.dueAt : undefined;
  const start = typeof args.startAt === "string" && args.allDay !== true ? args.startAt : undefined;
  const stamp = due ?? start;
  if (!stamp) return null;
  const m = STAMP.exec(stamp);
  if (!m) return null;
  const [, , mo, d, hh, mm, sign, oh, om] = m;
  const written = (sign === "-" ? -1 : 1) * (Number(oh) * 60 + Number(om));
  const at = Date.parse(stamp);
  if (Number.isNaN(at)) return null;
  const device = deviceOffsetMin ? deviceOffsetMin(at) : -new Date(at).getTimezoneOffset();
  if (device === written) return null;
  const zone = "UTC" + (sign === "-" ? "−" : "+") + Number(oh) + (Number(om) ? ":" + om : "");
  return "原文按 " + zone + ":" + Number(mo) + "月" + Number(d) + "日 " + hh + ":" + mm;
}
