import type { Screenshot } from "./types";

/** Where release pictures and demos live: the media host's "/release/desktop/". */
export const RELEASE_MEDIA_BASE = `${__KOVA_MEDIA_ORIGIN__}/release/desktop/`;

const NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const VERSIONED_NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*-[0-9a-f]{8}$/;

const validName = (name: unknown): name is string => typeof name === "string" && name.length <= 96 && NAME.test(name);
const validVersioned = (name: unknown): name is string =>
  typeof name === "string" && name.length <= 96 && VERSIONED_NAME.test(name);

/**
 * The media as the view may use it: dropped whole when the asset or the alt
 * text breaks the rules, an optional name dropped alone.
 */
export function validMedia(media: Screenshot | undefined): Screenshot | null {
  if (!media || !validName(media.asset)) return null;
  if (typeof media.alt !== "string" || media.alt.trim() === "" || media.alt.length > 500) return null;
  const valid: Screenshot = { asset: media.asset, alt: media.alt };
  if (validVersioned(media.poster)) valid.poster = media.poster;
  if (validVersioned(media.demo)) valid.demo = media.demo;
  if (validVersioned(media.video)) valid.video = media.video;
  return valid;
}

export function mediaUrl(name: string, extension: "png" | "gif" | "mp4"): string {
  return `${RELEASE_MEDIA_BASE}${name}.${extension}`;
}

export function pictureUrl(media: Screenshot, retry = 0): string {
  const base = mediaUrl(media.poster ?? media.asset, "png");
  return retry > 0 ? `${base}?retry=${retry}` : base;
}
