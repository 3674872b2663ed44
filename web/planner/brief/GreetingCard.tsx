// What the morning brief will say today, with the weather line for the rules' city.
import type { ScheduleEvent, Todo } from "../records";
import { greetingCard } from "./brief";
import { useWeatherLine } from "./useWeatherLine";
import "./brief.css";

export function GreetingCard({ nickname, city, events, todos, now }: { nickname: string; city: string; events: readonly ScheduleEvent[]; todos: readonly Todo[]; now: number }) {
  const weather = useWeatherLine(city, now);
  const card = greetingCard(nickname, events, todos, now);
  return (
    <div className="greeting-card" data-testid="greeting-card">
      <p className="greeting-line">{card.greeting}</p>
      {weather && <p className="greeting-weather">{weather}</p>}
      <div className="greeting-cols">
        <div>
          <div className="greeting-k">今日日程</div>
          {card.events.length ? card.events.map((line, i) => <div key={i} className="greeting-item">{line}</div>) : <div className="greeting-none">没有安排</div>}
        </div>
        <div>
          <div className="greeting-k">待办</div>
          {card.todos.length ? card.todos.map((line, i) => <div key={i} className="greeting-item">{line}</div>) : <div className="greeting-none">全部清完</div>}
        </div>
      </div>
    </div>
  );
}
