// The reply forms a reply may show: one surface of the agent-to-UI
// protocol's basic catalogue, limited to text, inputs, choices and a submit
// button, with every identifier and text checked before the renderer runs.

import { z } from "../schema";

export const FORM_TEXT_LIMIT = 20_000;
// The basic catalogue's identifier as the form protocol names it on the wire.
export const BASIC_CATALOG_ID = "https://a2ui.org/specification/v0_9/catalogs/basic/catalog.json";
export const FORM_REFUSED = "Use a supported A2UI form with a root layout and bound input fields.";

const FORBIDDEN = new Set(["constructor", "prototype", "__proto__"]);
const identifier = z
  .string()
  .regex(/^[A-Za-z][A-Za-z0-9_-]{0,48}$/)
  .refine((name) => !FORBIDDEN.has(name));
const literal = z
  .string()
  .max(1000)
  .refine((text) => !text.includes("${"));
const binding = z.strictObject({ path: z.string().regex(/^\/[A-Za-z][A-Za-z0-9_-]{0,48}$/).refine((path) => !FORBIDDEN.has(path.slice(1))) });
const textProperty = z.union([literal, binding]);
const children = z.array(identifier).min(1).max(48);
const base = { id: identifier };

const component = z.discriminatedUnion("component", [
  z.strictObject({ ...base, component: z.literal("Column"), children }),
  z.strictObject({ ...base, component: z.literal("Row"), children }),
  z.strictObject({ ...base, component: z.literal("List"), children }),
  z.strictObject({ ...base, component: z.literal("Card"), child: identifier }),
  z.strictObject({ ...base, component: z.literal("Text"), text: textProperty }),
  z.strictObject({ ...base, component: z.literal("TextField"), label: textProperty, value: binding }),
  z.strictObject({ ...base, component: z.literal("CheckBox"), label: textProperty, value: binding }),
  z.strictObject({
    ...base,
    component: z.literal("DateTimeInput"),
    accessibility: z.strictObject({ label: literal }).optional(),
    value: binding,
    enableDate: z.boolean().optional(),
    enableTime: z.boolean().optional(),
  }),
  z.strictObject({
    ...base,
    component: z.literal("ChoicePicker"),
    label: textProperty.optional(),
    value: binding,
    options: z.array(z.strictObject({ label: literal, value: literal })).min(1).max(30),
    variant: z.enum(["mutuallyExclusive", "multipleSelection"]).optional(),
  }),
  z.strictObject({
    ...base,
    component: z.literal("Button"),
    child: identifier,
    action: z.strictObject({ event: z.strictObject({ name: z.literal("submit") }) }),
  }),
]);

const dataValue = z.union([literal, z.boolean(), z.number(), z.array(literal).max(30)]);

const message = z.union([
  z.strictObject({ version: z.literal("v0.9"), createSurface: z.strictObject({ surfaceId: identifier, catalogId: z.literal(BASIC_CATALOG_ID) }) }),
  z.strictObject({ version: z.literal("v0.9"), updateComponents: z.strictObject({ surfaceId: identifier, components: z.array(component).max(48) }) }),
  z.strictObject({
    version: z.literal("v0.9"),
    updateDataModel: z.strictObject({
      surfaceId: identifier,
      path: z.literal("/").optional(),
      value: z.record(identifier, dataValue),
    }),
  }),
]);

export type FormMessage = z.infer<typeof message>;
export type FormComponent = z.infer<typeof component>;

function childIds(item: FormComponent): string[] {
  if ("children" in item) return item.children;
  if ("child" in item) return [item.child];
  return [];
}

/** True when following children from "root" reaches every component exactly once. */
export function formsOneTree(components: FormComponent[]): boolean {
  const byId = new Map<string, FormComponent>();
  for (const item of components) {
    if (byId.has(item.id)) return false;
    byId.set(item.id, item);
  }
  const reached = new Set<string>();
  const walk = (id: string): boolean => {
    const item = byId.get(id);
    if (!item || reached.has(id)) return false;
    reached.add(id);
    return childIds(item).every(walk);
  };
  return walk("root") && reached.size === byId.size;
}

function ownKeysSafe(value: unknown): boolean {
  // JSON text can carry "__proto__" as an own key; no object of a form may.
  if (Array.isArray(value)) return value.every(ownKeysSafe);
  if (value && typeof value === "object") {
    return Object.keys(value).every((key) => !FORBIDDEN.has(key)) && Object.values(value).every(ownKeysSafe);
  }
  return true;
}

/** The form's messages when the text is an accepted form, else null. */
export function readForm(source: string): FormMessage[] | null {
  if (source.length > FORM_TEXT_LIMIT) return null;
  let value: unknown;
  try {
    value = JSON.parse(source);
  } catch {
    return null;
  }
  if (!Array.isArray(value) || value.length < 2 || value.length > 3 || !ownKeysSafe(value)) return null;
  const messages: FormMessage[] = [];
  for (const item of value) {
    const parsed = message.safeParse(item);
    if (!parsed.success) return null;
    messages.push(parsed.data);
  }
  const [first, ...rest] = messages;
  if (!first || !("createSurface" in first)) return null;
  const surfaceId = first.createSurface.surfaceId;
  if (rest.some((item) => "createSurface" in item)) return null;
  const updates = rest.filter((item) => "updateComponents" in item);
  if (updates.length !== 1) return null;
  for (const item of rest) {
    const named = "updateComponents" in item ? item.updateComponents.surfaceId : "updateDataModel" in item ? item.updateDataModel.surfaceId : "";
    if (named !== surfaceId) return null;
  }
  const update = updates[0]!;
  if (!("updateComponents" in update) || !formsOneTree(update.updateComponents.components)) return null;
  return messages;
}

export function surfaceIdOf(messages: FormMessage[]): string {
  const first = messages[0];
  return first && "createSurface" in first ? first.createSurface.surfaceId : "";
}

/** The message the chat sends for a submitted form. */
export function formResponse(data: unknown): string {
  return `Form response\n${JSON.stringify(data ?? {}, null, 2)}`;
}
