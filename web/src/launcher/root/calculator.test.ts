import { beforeAll, describe, expect, it } from "vitest";
import { calculatorExpression, isHatchlingQuery, loadCalculator, type Calculator } from "./calculator";

let calculate: Calculator;
beforeAll(async () => {
  calculate = await loadCalculator();
});

describe("calculate", () => {
  it.each([
    ["20% of 150", "30"],
    ["20 % of 150", "30"],
    ["50%", "0.5"],
    ["12×8", "96"],
    [" 2 ^ 10 ", "1024"],
    ["1/3", "0.33333333333333"],
    ["sqrt(16) + abs(-2)", "6"],
    ["10 km to miles", "6.213711922 miles"],
    ["3 feet in cm", "91.44 cm"],
    ["1 day to hours", "24 hours"],
    ["5 lb to kg", "2.26796185 kg"],
  ])("%s → %s", (query, result) => {
    expect(calculate(query)).toBe(result);
  });

  it.each([
    ["apples", "no digit"],
    ["3 apples", "a word outside the list"],
    ["2 KM to miles", "words are case-sensitive"],
    ["20 % OF 150", "OF is not of"],
    ["1/0", "not finite"],
    ["sqrt(-4)", "complex, not a number"],
    ["2 +", "does not parse"],
    ["x = 2", "assignment characters are refused"],
    ["[1, 2]", "matrix characters are refused"],
    ["import(1)", "functions outside the list"],
    ["1 +" + " 1".repeat(260), "longer than 512 characters"],
    ["1 of 2", "of without a percentage"],
  ])("%s shows nothing (%s)", (query) => {
    expect(calculate(query)).toBeNull();
  });

  it("rewrites percentages before evaluation", () => {
    expect(calculatorExpression("20% of 150")).toBe("(20 / 100) * 150");
    expect(calculatorExpression("200 - 5.5 %")).toBe("200 - (5.5 / 100)");
    expect(calculatorExpression("hello")).toBeNull();
  });

  it("shows the hatchling only for 12 × 8 = 96", () => {
    expect(isHatchlingQuery(" 12 * 8", "96")).toBe(true);
    expect(isHatchlingQuery("12×8", "96")).toBe(true);
    expect(isHatchlingQuery("96", "96")).toBe(false);
    expect(isHatchlingQuery("12*8", null)).toBe(false);
  });
});
