// The model server on this machine that local chat talks to: finds a port
// that serves models (the chosen one, the servers the core detects, then
// Ollama's), and remembers the port and, per port, the model.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText, readStored, writeStored } from "../../launcher/core";

export const OLLAMA_PORT = 11434;
export const PORT_KEY = "kova-local-ai-port";
export const modelKey = (port: number) => `kova-local-model-${port}`;

const NO_MODELS = "No local models found. Load a model in your server, then refresh.";

export interface LocalModelServer {
  port: number;
  options: string[];
  model: string | null;
  discovering: boolean;
  status: string;
  refresh: (port: number, scan: boolean) => Promise<void>;
  burrowPorts: number[];
  select: (model: string) => void;
}

export function storedPort(): number {
  const text = readStored(PORT_KEY);
  const value = text === null ? Number.NaN : Number(text);
  return Number.isInteger(value) && value >= 1 && value <= 65535 ? value : OLLAMA_PORT;
}

const validPort = (port: number) => Number.isInteger(port) && port >= 1 && port <= 65535;

function readPorts(answer: unknown): number[] {
  return Array.isArray(answer) ? answer.filter((port): port is number => validPort(port)) : [];
}

function readModels(answer: unknown): string[] {
  return Array.isArray(answer) ? answer.filter((id): id is string => typeof id === "string") : [];
}

export function useLocalModelServer(enabled: boolean): LocalModelServer {
  const [port, setPort] = useState<number>(storedPort);
  const [options, setOptions] = useState<string[]>([]);
  const [model, setModel] = useState<string | null>(null);
  // undefined while looking, "" when ready, else a note or an error text
  const [status, setStatus] = useState<string | undefined>(undefined);
  const [burrowPorts, setBurrowPorts] = useState<number[]>([]);
  const generation = useRef(0);
  const portRef = useRef(port);
  portRef.current = port;

  const refresh = useCallback(async (asked: number, scan: boolean) => {
    const ticket = ++generation.current;
    const current = () => ticket === generation.current;
    setOptions([]);
    setModel(null);
    setStatus(undefined);
    if (!validPort(asked)) {
      setStatus("Enter a port from 1 to 65535.");
      return;
    }
    let detected: number[] = [];
    try {
      detected = readPorts(await call("utility_local_servers"));
    } catch {
      detected = [];
    }
    if (!current()) return;
    setBurrowPorts(detected);
    const candidates = scan ? [...new Set([asked, ...detected, OLLAMA_PORT])] : [asked];
    let note: string | null = null;
    for (const candidate of candidates) {
      let models: string[];
      try {
        models = readModels(await call("utility_local_models", { port: candidate }));
      } catch (failure) {
        if (!current()) return;
        note ??= errorText(failure);
        continue;
      }
      if (!current()) return;
      if (models.length === 0) {
        note ??= NO_MODELS;
        continue;
      }
      const remembered = readStored(modelKey(candidate));
      setOptions(models);
      setModel(remembered !== null && models.includes(remembered) ? remembered : models[0]!);
      setPort(candidate);
      writeStored(PORT_KEY, String(candidate));
      setStatus("");
      return;
    }
    setPort(asked);
    writeStored(PORT_KEY, String(asked));
    setStatus(note ?? "");
  }, []);

  useEffect(() => {
    if (!enabled) {
      generation.current += 1;
      setModel(null);
      setStatus(undefined);
      return;
    }
    void refresh(storedPort(), true);
    return () => {
      generation.current += 1;
    };
  }, [enabled, refresh]);

  const select = useCallback((chosen: string) => {
    setModel(chosen);
    writeStored(modelKey(portRef.current), chosen);
  }, []);

  return {
    port,
    options,
    model,
    discovering: status === undefined,
    status: status ?? "Looking for models…",
    refresh,
    burrowPorts,
    select,
  };
}
