// The privacy-mode notices shown by the AI and privacy section and the rail's status chips.
import { SYNC_KIND_LABELS } from "../sync/status";

export const PRIVATE_TURN_NOTICE =
  "这一轮只走本机:你这一轮的原话和它的回答都不发给云端。这一轮新建的日程和待办 —— 连同排给它们的工时、挂在上面的提醒 —— 在这台电脑上照常显示,隐私模式里照常问得到;之后的普通对话不发它们的标题和时间,只说有几条、专注了多少分钟。它们的附件内容也只供本机助理读取。它这一轮写进应用的别的东西,之后和你别的数据没有两样:改的是这一轮之前就有的日程或待办、给它们排的工时、改的称呼等设置、建的目标和习惯,都照常会带上;让它记住的会存进记忆,以后别的对话会带上 —— 记的当下会提醒你。";

export const PRIVATE_TURN_SHORT =
  "这一轮新建的日程和待办,之后的普通对话不发标题和时间、只说有几条;改的旧条目、记忆、设置、目标和习惯照常会带上 —— 见下方「你的数据怎么走」。";

export const LEAVING_PRIVACY = "之后说的话会走云端;刚才那几轮的对话仍只在本机";

export const PRIVACY_SYNC_WARNING =
  "⚠ 隐私模式管的是对话,不管存储:这一轮建的、改的" +
  SYNC_KIND_LABELS +
  ",仍会照常同步到云端;同步到你别的设备上之后,那边的对话照常会带上它们。";
