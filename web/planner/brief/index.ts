export { morningBrief, eveningReview, greetingCard, type BriefContent, type GreetingContent, type ReviewContent } from "./brief";
export { weatherLine, cachedWeatherLine, weatherWords, type WeatherCache } from "./weather";
export { useWeatherLine } from "./useWeatherLine";
