// One-line weather forecast for the brief, from the public weather service's geocoding and
// daily forecast endpoints (hosts are build-time settings), cached in memory and in kv `weather`.
import { ports as plannerPorts, type PlannerPorts } from "../ports";

export interface WeatherCache {
  line: string;
  at: number;
  city: string;
}

export const WEATHER_KEY = "weather";
export const WEATHER_FRESH_MS = 60 * 60_000;
export const WEATHER_BRIEF_MS = 720 * 60_000;
export const WEATHER_TIMEOUT_MS = 5_000;

const WORDS: [number[], string][] = [
  [[0], "晴"],
  [[1, 2], "多云"],
  [[3], "阴"],
  [[45, 48], "有雾"],
  [[51, 53, 55, 56, 57], "毛毛雨"],
  [[61, 63, 65, 66, 67], "有雨"],
  [[80, 81, 82], "阵雨"],
  [[71, 73, 75, 77, 85, 86], "有雪"],
  [[95, 96, 99], "雷雨"],
];

export function weatherWords(code: unknown): string {
  if (typeof code !== "number") return "";
  return WORDS.find(([codes]) => codes.includes(code))?.[1] ?? "";
}

export interface WeatherHosts {
  weather: string;
  geocoding: string;
}

const BUILT_HOSTS: WeatherHosts = { weather: __NYSK_SETTINGS__.weatherHost, geocoding: __NYSK_SETTINGS__.geocodingHost };

const finite = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const first = (v: unknown): unknown => (Array.isArray(v) ? v[0] : undefined);
const base = (host: string) => host.replace(/\/+$/, "");

async function getJson(url: string, signal: AbortSignal): Promise<unknown> {
  const r = await fetch(url, { signal });
  if (!r.ok) throw new Error("HTTP_" + r.status);
  return r.json();
}

/** A forecast source over the given ports and service hosts, with its own memory and requests in flight. */
export function createWeather(ports: () => Pick<PlannerPorts, "getRepo"> = plannerPorts, hosts: WeatherHosts = BUILT_HOSTS) {
  let memory: WeatherCache | null = null;
  const inFlight = new Map<string, Promise<string>>();

  async function fetchLine(city: string): Promise<string> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), WEATHER_TIMEOUT_MS);
    try {
      const geo = (await getJson(
        base(hosts.geocoding) + "/v1/search?name=" + encodeURIComponent(city) + "&count=1&language=zh",
        abort.signal,
      )) as { results?: unknown };
      const place = first(geo?.results) as { latitude?: unknown; longitude?: unknown } | undefined;
      const lat = finite(place?.latitude);
      const lon = finite(place?.longitude);
      if (lat === undefined || lon === undefined) return "";
      const query = new URLSearchParams({
        latitude: String(lat),
        longitude: String(lon),
        daily: "weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max",
        timezone: "auto",
        forecast_days: "1",
      });
      const answer = (await getJson(base(hosts.weather) + "/v1/forecast?" + query.toString(), abort.signal)) as {
        daily?: Record<string, unknown>;
      };
      const daily = answer?.daily;
      const max = finite(first(daily?.temperature_2m_max));
      const min = finite(first(daily?.temperature_2m_min));
      if (max === undefined || min === undefined) return "";
      const rain = finite(first(daily?.precipitation_probability_max)) ?? 0;
      const words = weatherWords(first(daily?.weather_code)) || "天气";
      const line =
        city + "今天" + words + " " + Math.round(min) + "–" + Math.round(max) + "°C" + (rain >= 50 ? ",出门记得带伞" : "");
      memory = { line, at: Date.now(), city };
      void ports()
        .getRepo()
        .then((repo) => repo.set(WEATHER_KEY, memory))
        .catch(() => undefined);
      return line;
    } catch {
      return "";
    } finally {
      clearTimeout(timer);
    }
  }

  async function line(cityText: string): Promise<string> {
    const city = (cityText ?? "").trim();
    if (!city) {
      memory = null;
      return "";
    }
    const now = Date.now();
    if (memory && memory.city === city && now - memory.at < WEATHER_FRESH_MS) return memory.line;
    try {
      const stored = (await (await ports().getRepo()).get(WEATHER_KEY)) as Partial<WeatherCache> | undefined;
      if (stored && stored.city === city && typeof stored.line === "string" && typeof stored.at === "number" && now - stored.at < WEATHER_FRESH_MS) {
        memory = { line: stored.line, at: stored.at, city };
        return memory.line;
      }
    } catch {
      /* an unreadable record is the same as none */
    }
    let pending = inFlight.get(city);
    if (!pending) {
      pending = fetchLine(city).finally(() => inFlight.delete(city));
      inFlight.set(city, pending);
    }
    return pending;
  }

  return {
    /** The forecast line for a city, "" when there is none (failures are silent). */
    line,
    /** The line held in memory while it is less than 720 minutes old. */
    cached: (now: number = Date.now()): string => (memory && now - memory.at < WEATHER_BRIEF_MS ? memory.line : ""),
  };
}

export type Weather = ReturnType<typeof createWeather>;

/** The page's forecast, shared by the greeting card and the reminder engine's brief. */
export const pageWeather = createWeather();

export const weatherLine = (city: string): Promise<string> => pageWeather.line(city);
export const cachedWeatherLine = (now?: number): string => pageWeather.cached(now);
