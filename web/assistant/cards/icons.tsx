// Icons of the cards: by kind and by action.
import {
  Bell, Calendar, CheckCircle2, CircleHelp, Clock, FileText, Flag, MessageSquare, Pencil, Plus, Repeat, Search,
  Settings, Sparkles, Tag, Target, Timer, Trash2, type LucideIcon,
} from "lucide-react";

const KIND_ICONS: Record<string, LucideIcon> = {
  event: Calendar,
  todo: CheckCircle2,
  slot: Clock,
  reminder: Bell,
  memory: Sparkles,
  ask: CircleHelp,
  goal: Target,
  habit: Repeat,
  focus: Timer,
  settings: Settings,
  tag: Tag,
  conversation: MessageSquare,
  attachment: FileText,
};

export const kindIcon = (kind: string): LucideIcon => KIND_ICONS[kind] ?? Flag;

const ACTION_ICONS: Record<string, LucideIcon> = {
  create: Plus,
  update: Pencil,
  complete: CheckCircle2,
  delete: Trash2,
  query: Search,
  search: Search,
};

export const iconOf = (action: string): LucideIcon => ACTION_ICONS[action] ?? Pencil;
