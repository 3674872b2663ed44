// Dates and times typed into the pickers' text fields.
import { dayjs, type TimeInput } from "../dates";

const digitsOf = (text: string) => text.replace(/\D/g, "");
const two = (n: number) => String(n).padStart(2, "0");

/**
 * "MMDD" in the reference's year or "YYYYMMDD" as a day key; null for anything else, including dates
 * that do not exist ("0231" is refused, not read as 3 March).
 */
export function parseTypedDate(text: string, reference: TimeInput): string | null {
  const d = digitsOf(text);
  let y: number, m: number, day: number;
  if (d.length === 4) {
    y = dayjs(reference).year();
    m = Number(d.slice(0, 2));
    day = Number(d.slice(2));
  } else if (d.length === 8) {
    y = Number(d.slice(0, 4));
    m = Number(d.slice(4, 6));
    day = Number(d.slice(6));
  } else return null;
  const date = new Date(y, m - 1, day);
  date.setFullYear(y);
  if (date.getFullYear() !== y || date.getMonth() !== m - 1 || date.getDate() !== day) return null;
  return String(y).padStart(4, "0") + "-" + two(m) + "-" + two(day);
}

/** "930" → "09:30", "9" → "09:00"; hours above 23 or minutes above 59 give null. */
export function parseTypedTime(text: string): string | null {
  const d = digitsOf(text);
  if (!d || d.length > 4) return null;
  const hhmm = d.length <= 2 ? d.padStart(2, "0") + "00" : d.padStart(4, "0");
  const h = Number(hhmm.slice(0, 2));
  const m = Number(hhmm.slice(2));
  if (h > 23 || m > 59) return null;
  return two(h) + ":" + two(m);
}
