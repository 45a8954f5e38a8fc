// A failure as the text a view shows. A command's rejection is already the
// core's sentence and shows unchanged; an error raised inside the page shows
// in the standard text form of a thrown error ("Error: " and its message).

export function errorText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return String(failure);
  if (failure && typeof failure === "object" && "message" in failure && typeof failure.message === "string") {
    return failure.message;
  }
  return String(failure);
}
