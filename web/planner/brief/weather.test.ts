// @vitest-environment node
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { createWeather, WEATHER_KEY, type Weather, type WeatherHosts } from "./weather";

// A loopback stand-in for the geocoding and forecast services.
interface Fake {
  places: Record<string, { latitude: unknown; longitude: unknown } | undefined>;
  daily: Record<string, unknown>;
  delayMs: number;
  requests: string[];
}
const fake: Fake = { places: {}, daily: {}, delayMs: 0, requests: [] };
const realSetTimeout = globalThis.setTimeout;
let server: Server;
let base = "";

beforeAll(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    fake.requests.push(url.pathname + url.search);
    const send = (body: unknown) => realSetTimeout(() => res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(body)), fake.delayMs);
    if (url.pathname === "/geo/v1/search") {
      const p = fake.places[url.searchParams.get("name") ?? ""];
      return send(p ? { results: [p] } : {});
    }
    if (url.pathname === "/wx/v1/forecast") return send({ daily: fake.daily });
    res.writeHead(404).end();
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base = "http://127.0.0.1:" + (server.address() as AddressInfo).port;
});
afterAll(() => {
  server.closeAllConnections();
  return new Promise<void>((r) => server.close(() => r()));
});

let repo: MemoryRepo;
let hosts: WeatherHosts;
let weather: Weather;
const fresh = () => createWeather(() => ({ getRepo: async () => repo }), hosts);
const weatherLine = (city: string) => weather.line(city);
const cachedWeatherLine = (now?: number) => weather.cached(now);
beforeEach(() => {
  repo = new MemoryRepo();
  hosts = { geocoding: base + "/geo/", weather: base + "/wx" };
  weather = fresh();
  fake.places = { 上海: { latitude: 31.23, longitude: 121.47 }, "São Paulo & Co": { latitude: -23.5, longitude: -46.6 } };
  fake.daily = { weather_code: [2], temperature_2m_max: [15.4], temperature_2m_min: [7.6], precipitation_probability_max: [60] };
  fake.delayMs = 0;
  fake.requests = [];
});

describe("weather line", () => {
  it("asks both services with the fixed paths and keys and builds the line", async () => {
    expect(await weatherLine(" 上海 ")).toBe("上海今天多云 8–15°C,出门记得带伞");
    expect(fake.requests).toEqual([
      "/geo/v1/search?name=%E4%B8%8A%E6%B5%B7&count=1&language=zh",
      "/wx/v1/forecast?latitude=31.23&longitude=121.47&daily=weather_code%2Ctemperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_probability_max&timezone=auto&forecast_days=1",
    ]);
    await vi.waitFor(async () => expect(await repo.get(WEATHER_KEY)).toMatchObject({ line: "上海今天多云 8–15°C,出门记得带伞", city: "上海" }));
  });

  it.each([
    [{ weather_code: [0], temperature_2m_max: [20], temperature_2m_min: [10], precipitation_probability_max: [49] }, "上海今天晴 10–20°C"],
    [{ weather_code: [95], temperature_2m_max: [20], temperature_2m_min: [10], precipitation_probability_max: [50] }, "上海今天雷雨 10–20°C,出门记得带伞"],
    [{ weather_code: [42], temperature_2m_max: [20], temperature_2m_min: [-0.6] }, "上海今天天气 -1–20°C"],
    [{ weather_code: ["x"], temperature_2m_max: [3], temperature_2m_min: [1], precipitation_probability_max: [null] }, "上海今天天气 1–3°C"],
    [{ weather_code: [0], temperature_2m_max: [] }, ""],
    [{ weather_code: [0], temperature_2m_max: ["hot"], temperature_2m_min: [1] }, ""],
  ])("forecast %o -> %s", async (daily, line) => {
    fake.daily = daily;
    expect(await weatherLine("上海")).toBe(line);
  });

  it("encodes the city, and a place without finite coordinates gives no line and no forecast request", async () => {
    await weatherLine("São Paulo & Co");
    expect(fake.requests[0]).toBe("/geo/v1/search?name=S%C3%A3o%20Paulo%20%26%20Co&count=1&language=zh");
    fake.requests = [];
    fake.places["坏"] = { latitude: "31", longitude: 121 };
    expect(await weatherLine("坏")).toBe("");
    expect(await weatherLine("无此地")).toBe("");
    expect(fake.requests.every((r) => r.startsWith("/geo/"))).toBe(true);
  });

  it("two calls within an hour make one request pair; the kv record serves a new page", async () => {
    await weatherLine("上海");
    await weatherLine("上海");
    expect(fake.requests).toHaveLength(2);
    await vi.waitFor(async () => expect(await repo.get(WEATHER_KEY)).toBeTruthy());
    weather = fresh();
    expect(await weatherLine("上海")).toBe("上海今天多云 8–15°C,出门记得带伞");
    expect(fake.requests).toHaveLength(2);
  });

  it("an empty city asks nothing and forgets the line", async () => {
    await weatherLine("上海");
    expect(cachedWeatherLine()).not.toBe("");
    fake.requests = [];
    expect(await weatherLine("  ")).toBe("");
    expect(fake.requests).toEqual([]);
    expect(cachedWeatherLine()).toBe("");
  });

  it("the brief's cached line is dropped after 720 minutes", async () => {
    const t0 = Date.now();
    await weatherLine("上海");
    expect(cachedWeatherLine(t0 + 719 * 60_000)).toBe("上海今天多云 8–15°C,出门记得带伞");
    expect(cachedWeatherLine(t0 + 13 * 60 * 60_000)).toBe("");
  });

  it("a failure is silent and keeps the caches", async () => {
    await weatherLine("上海");
    const kept = cachedWeatherLine();
    Object.assign(hosts, { geocoding: "http://127.0.0.1:1", weather: "http://127.0.0.1:1" });
    expect(await weatherLine("北京")).toBe("");
    expect(cachedWeatherLine()).toBe(kept);
  });

  it("gives up after 5 seconds for both requests together", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      fake.delayMs = 20_000;
      const p = weatherLine("上海");
      await vi.advanceTimersByTimeAsync(5_000);
      expect(await p).toBe("");
    } finally {
      vi.useRealTimers();
    }
  });
});
