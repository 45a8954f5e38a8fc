// The root's calculator: a narrow arithmetic-and-units language checked
// before the expression library sees it, so that ordinary searches never
// evaluate as code.

import type { FactoryFunctionMap } from "mathjs";

const MAX_LENGTH = 512;

const WORDS = new Set([
  "of", "in", "to", "sqrt", "abs", "round", "floor", "ceil", "sin", "cos", "tan", "log", "pi", "e",
  "mm", "cm", "m", "km", "inch", "inches", "ft", "feet", "yard", "yards", "mile", "miles",
  "mg", "g", "kg", "oz", "lb", "lbs", "ml", "l", "L", "liter", "liters", "cup", "cups",
  "s", "sec", "min", "hour", "hours", "day", "days", "degC", "degF", "K", "celsius", "fahrenheit",
]);

const ALLOWED_CHARACTERS = /^[\p{L}\d_\s.+\-*/^()%°]*$/u;
const WORD_RUNS = /[\p{L}_]+/gu;
const NUMBER = String.raw`(\d+(?:\.\d+)?|\.\d+)`;
const PERCENT_OF = new RegExp(NUMBER + String.raw`\s*%\s+of\s+`, "gi");
const PERCENT = new RegExp(NUMBER + String.raw`\s*%`, "g");

/** The expression the library evaluates, or null when the query is no calculation. */
export function calculatorExpression(query: string): string | null {
  const text = query.trim().replace(/×/g, "*");
  if (text.length > MAX_LENGTH || !/\d/.test(text) || !ALLOWED_CHARACTERS.test(text)) return null;
  for (const word of text.match(WORD_RUNS) ?? []) if (!WORDS.has(word)) return null;
  return text.replace(PERCENT_OF, "($1 / 100) * ").replace(PERCENT, "($1 / 100)");
}

/** Turns a query into the result text to show, or null when there is none. */
export type Calculator = (query: string) => string | null;

/**
 * Loads the expression library, which is large, on its own after the page
 * has shown, and answers the calculator that uses it.
 */
export async function loadCalculator(): Promise<Calculator> {
  const { all, create } = await import("mathjs");
  const math = create(all as FactoryFunctionMap);
  return (query) => {
    const expression = calculatorExpression(query);
    if (expression === null) return null;
    try {
      const value: unknown = math.evaluate(expression);
      if (typeof value === "number") return Number.isFinite(value) ? math.format(value, { precision: 14 }) : null;
      if (math.isUnit(value)) return math.format(value, { precision: 10 });
      return null;
    } catch {
      return null;
    }
  };
}

/** 12 × 8 written with either sign, blanks allowed: the trial's hatchling query. */
export function isHatchlingQuery(query: string, result: string | null): boolean {
  return result === "96" && /^\s*12\s*[×*]\s*8\s*$/.test(query);
}
