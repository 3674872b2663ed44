// The weather line for a city: the cached line at once, then the fetched one.
import { useEffect, useState } from "react";
import { cachedWeatherLine, weatherLine } from "./weather";

export function useWeatherLine(city: string, now: number): string {
  const [line, setLine] = useState(() => (city.trim() ? cachedWeatherLine(now) : ""));
  useEffect(() => {
    let live = true;
    void weatherLine(city).then((text) => live && setLine(text));
    return () => {
      live = false;
    };
  }, [city]);
  return line;
}
