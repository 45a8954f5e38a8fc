// The OAuth sign-in state of one app server. The state lives in the system
// keyring through the core; only the PKCE verifier stays in memory. The
// browser comes back to a one-shot loopback listener of the core.

import type { OAuthClientProvider, OAuthDiscoveryState } from "@modelcontextprotocol/sdk/client/auth.js";
import type { OAuthClientInformationMixed, OAuthClientMetadata, OAuthTokens } from "@modelcontextprotocol/sdk/shared/auth.js";
import { call } from "../../launcher/commands";
import { checkAppRequest } from "./appAddress";

interface StoredSignIn {
  grant: string;
  redirect?: string;
  client?: OAuthClientInformationMixed;
  issuer?: string;
  tokens?: OAuthTokens;
  discovery?: OAuthDiscoveryState;
}

interface Listener {
  id: string;
  url: string;
}

export interface SignIn {
  provider: OAuthClientProvider;
  /** This attempt's state value, which the callback must carry back. */
  stateValue: string;
  /** The callback's query once the browser was sent to sign in; null before. */
  callback: () => Promise<string> | null;
}

function readStored(answer: unknown): StoredSignIn | null {
  if (typeof answer !== "string" || answer === "") return null;
  try {
    const value: unknown = JSON.parse(answer);
    if (typeof value === "object" && value !== null && typeof (value as StoredSignIn).grant === "string") return value as StoredSignIn;
  } catch {
    // A damaged state is replaced by a fresh one.
  }
  return null;
}

function issuerOf(discovery: OAuthDiscoveryState | undefined): string | undefined {
  const issuer = discovery?.authorizationServerMetadata?.issuer;
  return typeof issuer === "string" ? issuer : undefined;
}

export async function createSignIn(server: string, origins: string[], interactive: boolean): Promise<SignIn> {
  const grant = { server, authOrigins: origins };
  const grantText = JSON.stringify(origins);
  let state = readStored(await call("utility_mcp_secret", { server, value: null }));
  if (!state || state.grant !== grantText) state = { grant: grantText };
  let listener: Listener | null = null;
  if (interactive) {
    listener = (await call("utility_mcp_auth_listen")) as Listener;
    if (state.redirect !== listener.url) state = { grant: grantText, redirect: listener.url };
  }
  const redirect = state.redirect;
  if (!redirect) throw new Error("Sign in to this app from AI → Apps.");

  let current: StoredSignIn = state;
  let verifier: string | undefined;
  let waiting: Promise<string> | null = null;
  const stateValue = crypto.randomUUID();
  const save = async (next: StoredSignIn) => {
    current = next;
    await call("utility_mcp_secret", { server, value: JSON.stringify(next) });
  };
  const sameIssuer = (issuer?: string) => issuer === undefined || issuer === current.issuer;

  const provider: OAuthClientProvider & { clientInformation(issuer?: string): OAuthClientInformationMixed | undefined; tokens(issuer?: string): OAuthTokens | undefined } = {
    get redirectUrl() {
      return redirect;
    },
    get clientMetadata(): OAuthClientMetadata {
      return {
        client_name: "Kova",
        redirect_uris: [redirect],
        grant_types: ["authorization_code", "refresh_token"],
        response_types: ["code"],
        token_endpoint_auth_method: "none",
      };
    },
    state: () => stateValue,
    clientInformation: (issuer?: string) => (sameIssuer(issuer) ? current.client : undefined),
    saveClientInformation: async (client) => {
      const issuer = issuerOf(current.discovery) ?? current.issuer;
      const { tokens, ...rest } = current;
      await save({ ...(issuer === current.issuer ? { ...rest, tokens } : rest), client, ...(issuer ? { issuer } : {}) });
    },
    tokens: (issuer?: string) => (sameIssuer(issuer) ? current.tokens : undefined),
    saveTokens: async (tokens) => {
      const issuer = issuerOf(current.discovery) ?? current.issuer;
      await save({ ...current, tokens, ...(issuer ? { issuer } : {}) });
    },
    saveCodeVerifier: (value) => {
      verifier = value;
    },
    codeVerifier: () => {
      if (!verifier) throw new Error("App sign-in was cancelled or invalid.");
      return verifier;
    },
    saveDiscoveryState: async (discovery) => {
      await save({ ...current, discovery });
    },
    discoveryState: () => current.discovery,
    invalidateCredentials: async (scope) => {
      if (scope === "verifier") {
        verifier = undefined;
        return;
      }
      if (scope === "all") await save({ grant: current.grant, ...(current.redirect ? { redirect: current.redirect } : {}) });
      else if (scope === "tokens") await save({ ...current, tokens: undefined });
      else if (scope === "client") await save({ ...current, client: undefined });
      else await save({ ...current, discovery: undefined });
    },
    redirectToAuthorization: async (address: URL) => {
      if (!interactive || !listener) throw new Error("Sign in again from AI → Apps.");
      const url = checkAppRequest(server, origins, address.href);
      await call("utility_mcp_authorize", { grant, url });
      waiting = call("utility_mcp_auth_finish", { id: listener.id, expected: stateValue }).then((query) => String(query));
      // Read only once the connection failed; until then a failure must not go unheard.
      waiting.catch(() => undefined);
    },
  };
  return { provider, stateValue, callback: () => waiting };
}
