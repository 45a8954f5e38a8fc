// Dates in the system locale: medium date, short time.

export function formatDate(seconds: number): string {
  return new Intl.DateTimeFormat(undefined, { dateStyle: "medium" }).format(new Date(seconds * 1000));
}

export function formatDateTime(seconds: number): string {
  return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(new Date(seconds * 1000));
}

/** The hour and two-digit minute when the moment was today, else the medium date. */
export function formatCheckTime(seconds: number, now: Date = new Date()): string {
  const when = new Date(seconds * 1000);
  const today =
    when.getFullYear() === now.getFullYear() && when.getMonth() === now.getMonth() && when.getDate() === now.getDate();
  if (today) return new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(when);
  return formatDate(seconds);
}
