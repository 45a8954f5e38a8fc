import { describe, expect, it } from "vitest";
import {
  checkAppRequest,
  INVALID_APP_URL,
  normalizeAppUrl,
  normalizeAuthOrigins,
  ORIGIN_FORM_REFUSED,
  ORIGIN_LIST_REFUSED,
  PUBLIC_OR_LOOPBACK,
} from "./appAddress";

describe("normalizeAppUrl", () => {
  it.each([
    ["http://localhost:3000/mcp", "http://localhost:3000/mcp"],
    ["http://127.0.0.1:8080/mcp", "http://127.0.0.1:8080/mcp"],
    ["https://[::1]:9/mcp", "https://[::1]:9/mcp"],
    ["https://MCP.Example.COM/mcp", "https://mcp.example.com/mcp"],
    ["https://mcp.example.com", "https://mcp.example.com/"],
  ])("accepts %s as %s", (input, normalized) => {
    expect(normalizeAppUrl(input)).toBe(normalized);
  });

  it.each([
    ["https://ann:secret@mcp.example.com/mcp", INVALID_APP_URL],
    ["https://mcp.example.com/mcp#part", INVALID_APP_URL],
    ["https://mcp.example.com/mcp#", INVALID_APP_URL],
    [`https://mcp.example.com/${"a".repeat(3060)}`, INVALID_APP_URL],
    ["not a url", INVALID_APP_URL],
    ["http://mcp.example.com/mcp", PUBLIC_OR_LOOPBACK],
    ["https://intranet/mcp", PUBLIC_OR_LOOPBACK],
    ["https://10.0.0.1/mcp", PUBLIC_OR_LOOPBACK],
    ["https://0x0a.1/mcp", PUBLIC_OR_LOOPBACK],
    ["https://printer.local/mcp", PUBLIC_OR_LOOPBACK],
    ["https://box.home.arpa/mcp", PUBLIC_OR_LOOPBACK],
    ["https://api.internal/mcp", PUBLIC_OR_LOOPBACK],
    ["http://127.0.0.2/mcp", PUBLIC_OR_LOOPBACK],
    ["ftp://localhost/mcp", PUBLIC_OR_LOOPBACK],
  ])("refuses %s", (input, sentence) => {
    expect(() => normalizeAppUrl(input)).toThrow(sentence);
  });
});

describe("normalizeAuthOrigins", () => {
  it("keeps distinct public origins, sorted", () => {
    expect(normalizeAuthOrigins("https://mcp.example.com/mcp", ["https://login.example.org/", "https://auth.example.net", "https://login.example.org"])).toEqual([
      "https://auth.example.net",
      "https://login.example.org",
    ]);
  });

  it.each([
    ["a loopback server with any origin", "http://localhost:3000/mcp", ["https://login.example.org"], ORIGIN_LIST_REFUSED],
    ["seven origins", "https://mcp.example.com/mcp", Array.from({ length: 7 }, (_, i) => `https://id${i}.example.org`), ORIGIN_LIST_REFUSED],
    ["an origin with a path", "https://mcp.example.com/mcp", ["https://login.example.org/oauth"], ORIGIN_FORM_REFUSED],
    ["an origin with a query", "https://mcp.example.com/mcp", ["https://login.example.org/?a=1"], ORIGIN_FORM_REFUSED],
    ["a plain HTTP origin", "https://mcp.example.com/mcp", ["http://login.example.org"], ORIGIN_FORM_REFUSED],
    ["a loopback origin", "https://mcp.example.com/mcp", ["http://localhost:9000"], ORIGIN_FORM_REFUSED],
  ])("refuses %s", (_, server, origins, sentence) => {
    expect(() => normalizeAuthOrigins(server, origins)).toThrow(sentence);
  });
});

describe("checkAppRequest", () => {
  const server = "https://mcp.example.com/mcp";

  it("lets the server's own origin and the listed origins through", () => {
    expect(checkAppRequest(server, [], "https://mcp.example.com/.well-known/oauth-protected-resource")).toBe(
      "https://mcp.example.com/.well-known/oauth-protected-resource",
    );
    expect(checkAppRequest(server, ["https://login.example.org"], "https://login.example.org/token")).toBe("https://login.example.org/token");
  });

  it("names the origin of a request that was not approved", () => {
    expect(() => checkAppRequest(server, ["https://login.example.org"], "https://tokens.example.net/token")).toThrow(
      "App requested an unapproved origin: https://tokens.example.net. Review the OAuth origins in Chat apps.",
    );
    expect(() => checkAppRequest("http://localhost:3000/mcp", [], "http://localhost:3001/token")).toThrow(
      "App requested an unapproved origin: http://localhost:3001. Review the OAuth origins in Chat apps.",
    );
  });
});
