// An event's online link: only web addresses are stored or opened.
const WEB_LINK = /^https?:\/\//i;
const MEETING_WORDS = /zoom|tencent|腾讯会议|voov|webex|feishu|飞书|meet\.|teams\./i;

export function isWebLink(url: string | undefined): boolean {
  return !!url && WEB_LINK.test(url);
}

export function isMeetingLink(url: string | undefined): boolean {
  return !!url && MEETING_WORDS.test(url);
}

/** The trimmed link when it is a web address; anything else is not written. */
export function checkedEventUrl(text: string | undefined): string | undefined {
  const url = (text ?? "").trim();
  return isWebLink(url) ? url : undefined;
}
