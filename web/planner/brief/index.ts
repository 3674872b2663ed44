export { morningBrief, eveningReview, type BriefContent, type ReviewContent } from "./brief";
export { weatherLine, cachedWeatherLine, weatherWords, type WeatherCache } from "./weather";
