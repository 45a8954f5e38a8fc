// The chat page of the launcher and the whole of the chat window: the open
// conversation, sending with its limits, the reply streams of this window
// and of the other, the conversation lists, and the switches of location
// and workspace.

import { useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type ClipboardEvent, type RefObject } from "react";
import { Channel } from "../desktop";
import { call } from "../launcher/commands";
import { errorText, listen, type Unlisten } from "../launcher/core";
import { mailSentence } from "../launcher/root/mailIntent";
import type { AiAccess } from "../launcher/shell/aiAccess";
import { addAttachment, attachmentImageIds, attachmentTexts, readClipboardEntry, type ClipboardAttachment } from "./attachments/clipboardAttachments";
import { ClipboardAttachmentList } from "./attachments/ClipboardAttachmentList";
import { Composer } from "./Composer";
import { stepElementId, textOf, waitingApproval, type DesktopTarget } from "./desktop/desktopTools";
import { WindowChooser } from "./desktop/WindowChooser";
import { appContextText } from "./apps/appContext";
import { getChatApp, type ChatApp } from "./apps/catalogue";
import { ChosenApp } from "./apps/ChosenApp";
import { LazyAppManager } from "./apps/LazyAppManager";
import { ChosenSkill } from "./skills/ChosenSkill";
import type { SelectedSkill } from "./skills/skillList";
import { SkillsPanel } from "./skills/SkillsPanel";
import { EmptyChat } from "./EmptyChat";
import { HistoryList } from "./HistoryList";
import { ArenaRoundView } from "./arena/ArenaRoundView";
import { JudgmentView, type JudgmentSnapshot } from "./arena/JudgmentView";
import { RubricDialog } from "./arena/RubricDialog";
import { sideRunning } from "./arena/roundState";
import type { ArenaJudgment, ArenaRound } from "./arena/types";
import { useArenaQueue } from "./arena/useArenaQueue";
import { useArenaRound } from "./arena/useArenaRound";
import { ModelPicker } from "./ModelPicker";
import { chatFooter } from "./state/chatFooter";
import { EventCache } from "./state/eventCache";
import { composePrompt, refusePrompt } from "./state/composePrompt";
import { pdfScope, transcriptPdfs, type PdfAttachment } from "./pdf/pdfRules";
import { LazyPdfReader } from "./pdf/LazyPdfReader";
import { applyOwnEvent, endsReply, isLiveEvent, mergePayload } from "./state/mergeEvent";
import { focusLastSource, Transcript } from "./Transcript";
import type { ChatEventPayload, ChatMessage, Conversation, ConversationSummary, ReplyEvent } from "./types";
import { useChatQueue } from "./useChatQueue";
import { LocalServerPanel } from "./local/LocalServerPanel";
import { useLocalModelServer } from "./local/useLocalModelServer";
import { modelForNextMessage, useWorkspaceModel, type ModelOverride } from "./useWorkspaceModel";

export type ChatLocation = "workspace" | "local";

export interface ChatHandle {
  quickAsk(text: string): void;
  newChat(): void;
  promote(): void;
  switchWorkspace(id: string): void;
  sessionChanged(): void;
  hidden(): void;
  /** "Attach to AI" of the clipboard page: adds the entry unless it is there already. */
  attachClipboard(entry: unknown): void;
  /** A launcher package's work as a new unsent draft; rejects with the sentence that says why not. */
  importDraft(text: string, image?: Blob): Promise<void>;
  /** Escape: closes the view shown over the transcript (history, PDF reader, chat apps or skill picker); false when none was. */
  closeTransientView(): boolean;
}

const MAX_DRAFT_IMAGE = 20_971_520;

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject("The pasted image could not be read.");
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject("The pasted image could not be read."));
    reader.readAsDataURL(file);
  });
}

export interface ChatStatus {
  running: boolean;
  footer: string;
  hasConversation: boolean;
}

export interface ChatPageProps {
  handle: RefObject<ChatHandle | null>;
  mode: "launcher" | "chat";
  desktop: boolean;
  shown: boolean;
  access: AiAccess;
  location: ChatLocation;
  setLocation: (location: ChatLocation) => void;
  selectWorkspace: (id: string) => void;
  checkAi: (options?: { evenWhenLocal?: boolean }) => void;
  pressAiButton: () => void;
  unlock: () => void;
  setChecking: () => void;
  setNotice: (text: string) => void;
  setError: (text: string) => void;
  run: (operation: () => Promise<unknown>, success?: string) => Promise<boolean>;
  showChat: () => void;
  goMailSearch: (text: string) => void;
  goClipboard: () => void;
  showWorkspace: () => void;
  promoteTitle: string;
  onStatus: (status: ChatStatus) => void;
}

interface PendingAsk {
  text: string;
  location: ChatLocation;
  workspace: string | null;
  generation: number;
}

const isLocalId = (id: string) => id.startsWith("local_");
// How the core ends a reply that the user stopped.
const STOPPED = "Stopped";
// The workspace service's page of Arena results.
const ARENA_LEADERBOARD_URL = `${__KOVA_SERVICE_ORIGIN__}/arena/leaderboard`;

/** Where the rubric dialog was opened: from a verdict (with its Arena) or from the model picker. */
interface RubricTarget {
  accountId: string;
  arenaId?: string;
  shownRevision?: number | null;
}

function newRequestId(location: ChatLocation): string {
  const id = crypto.randomUUID();
  return location === "local" ? `local_${id}` : id;
}

/** The input of a workspace message, as the chat stream and the Arena both take it. */
function workspaceInput(message: {
  requestId: string;
  conversationId: string | null;
  accountId: string;
  model: string | null;
  prompt: string;
  images: readonly ClipboardAttachment[];
  skill: SelectedSkill | null;
  appContext?: string;
}) {
  return {
    requestId: message.requestId,
    ...(message.conversationId ? { conversationId: message.conversationId } : {}),
    accountId: message.accountId,
    ...(message.model ? { model: message.model } : {}),
    prompt: message.prompt,
    imageIds: attachmentImageIds(message.images),
    ...(message.skill ? { skill: message.skill } : {}),
    ...(message.appContext ? { appContext: message.appContext } : {}),
  };
}

function lastAssistantModel(messages: readonly ChatMessage[]): string | null {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index]!;
    if (message.role === "assistant" && message.model) return message.model;
  }
  return null;
}

function readConversation(answer: unknown): Conversation | null {
  if (!answer || typeof answer !== "object") return null;
  const value = answer as Conversation;
  return Array.isArray(value.messages) ? value : null;
}

function readSummaries(answer: unknown): ConversationSummary[] {
  const list = Array.isArray(answer) ? answer : answer && typeof answer === "object" ? (answer as { conversations?: unknown }).conversations : null;
  return Array.isArray(list) ? (list.filter((row) => row && typeof row === "object" && typeof row.id === "string") as ConversationSummary[]) : [];
}

export function ChatPage(props: ChatPageProps) {
  const { mode, desktop, shown, access, location, setError } = props;
  const launcher = mode === "launcher";
  const local = location === "local";
  const account = access.accounts.find((item) => item.id === access.selected) ?? null;

  const [conversationId, setConversationIdState] = useState<string | null>(() => (launcher ? null : new URLSearchParams(window.location.search).get("conversation")));
  const [transcript, setTranscriptState] = useState<ChatMessage[]>([]);
  const [workspaceList, setWorkspaceList] = useState<ConversationSummary[] | null>(null);
  const [localList, setLocalList] = useState<ConversationSummary[] | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [busy, setBusyState] = useState(false);
  const [inFlight, setInFlightState] = useState<string | null>(null);
  const [loading, setLoadingState] = useState<number | null>(null);
  const [composer, setComposerState] = useState("");
  const [historyOpen, setHistoryOpen] = useState(false);
  const [followSignal, setFollowSignal] = useState(0);
  const [override, setOverride] = useState<ModelOverride | null>(null);
  const [, setAttachmentGeneration] = useState(0);
  const [attachments, setAttachmentsState] = useState<ClipboardAttachment[]>([]);
  const [skill, setSkillState] = useState<SelectedSkill | null>(null);
  const [skillsOpen, setSkillsOpen] = useState(false);
  const [appsOpen, setAppsOpen] = useState(false);
  const [chosenApp, setChosenApp] = useState<ChatApp | null>(null);
  const chosenAppRef = useRef(chosenApp);
  chosenAppRef.current = chosenApp;
  const [pdf, setPdfState] = useState<PdfAttachment | null>(null);
  const [pdfReading, setPdfReadingState] = useState(false);
  const [reader, setReader] = useState<{ requestId: string; id: string; page: number } | null>(null);
  const [skillPending, setSkillPendingState] = useState(false);
  const [skillsMount, setSkillsMount] = useState(0);
  const [cacheVersion, setCacheVersion] = useState(0);
  const [desktopTargets, setDesktopTargetsState] = useState<DesktopTarget[]>([]);
  const [chooserOpen, setChooserOpen] = useState(false);
  const [arenaMode, setArenaMode] = useState(false);
  const [unsentArena, setUnsentArena] = useState<Record<string, string>>({});
  const [rubricTarget, setRubricTarget] = useState<RubricTarget | null>(null);
  const [judgmentSnapshot, setJudgmentSnapshot] = useState<JudgmentSnapshot | null>(null);

  // The latest values, for handlers that outlive a render.
  const conversationRef = useRef(conversationId);
  const transcriptRef = useRef(transcript);
  const busyRef = useRef(busy);
  const inFlightRef = useRef(inFlight);
  const loadingRef = useRef(loading);
  const composerRef = useRef(composer);
  const attachmentsRef = useRef(attachments);
  const skillRef = useRef(skill);
  const skillPendingRef = useRef(skillPending);
  const pdfRef = useRef(pdf);
  const pdfReadingRef = useRef(pdfReading);
  const locationRef = useRef(location);
  locationRef.current = location;
  const accessRef = useRef(access);
  accessRef.current = access;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const propsRef = useRef(props);
  propsRef.current = props;
  const localServer = useLocalModelServer(local && shown);
  const localServerRef = useRef(localServer);
  localServerRef.current = localServer;

  const openGeneration = useRef(0);
  const listGeneration = useRef(0);
  const attachmentGeneration = useRef(0);
  const cache = useRef(new EventCache()).current;
  // The conversation and account an Arena round belongs to.
  const arenaOrigin = useRef<{ conversationId: string; accountId: string } | null>(null);
  const sessionGeneration = useRef(0);
  const pendingAsk = useRef<PendingAsk | null>(null);
  const fieldRef = useRef<HTMLTextAreaElement>(null);
  const pageRef = useRef<HTMLElement>(null);

  const setConversationId = useCallback((id: string | null) => {
    conversationRef.current = id;
    setConversationIdState(id);
  }, []);
  const setTranscript = useCallback((update: ChatMessage[] | ((before: ChatMessage[]) => ChatMessage[])) => {
    const next = typeof update === "function" ? update(transcriptRef.current) : update;
    transcriptRef.current = next;
    setTranscriptState(next);
  }, []);
  const setBusy = useCallback((value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);
  const setInFlight = useCallback((value: string | null) => {
    inFlightRef.current = value;
    setInFlightState(value);
  }, []);
  const setLoading = useCallback((value: number | null) => {
    loadingRef.current = value;
    setLoadingState(value);
  }, []);
  const setComposer = useCallback((text: string) => {
    composerRef.current = text;
    setComposerState(text);
  }, []);
  const setAttachments = useCallback((update: ClipboardAttachment[] | ((before: ClipboardAttachment[]) => ClipboardAttachment[])) => {
    const next = typeof update === "function" ? update(attachmentsRef.current) : update;
    attachmentsRef.current = next;
    setAttachmentsState(next);
  }, []);
  const setSkill = useCallback((value: SelectedSkill | null) => {
    skillRef.current = value;
    setSkillState(value);
  }, []);
  const setSkillPending = useCallback((value: boolean) => {
    skillPendingRef.current = value;
    setSkillPendingState(value);
  }, []);
  const setPdf = useCallback((value: PdfAttachment | null) => {
    pdfRef.current = value;
    setPdfState(value);
  }, []);
  const setPdfReading = useCallback((value: boolean) => {
    pdfReadingRef.current = value;
    setPdfReadingState(value);
  }, []);
  const focusComposer = useCallback(() => window.requestAnimationFrame(() => fieldRef.current?.focus()), []);
  // A reply the user stopped ended as asked: it is told calmly, not as a failure.
  const reportReplyEnd = useCallback((message: string) => (message === STOPPED ? propsRef.current.setNotice(message) : setError(message)), [setError]);
  const desktopTargetsRef = useRef(desktopTargets);
  const setDesktopTargets = useCallback((targets: DesktopTarget[]) => {
    desktopTargetsRef.current = targets;
    setDesktopTargetsState(targets);
  }, []);

  /** Clears the message choices (the windows, the skill and the PDF, and later the chat app); the skills panel reads its list afresh next time. */
  const clearChoices = useCallback(() => {
    attachmentGeneration.current += 1;
    setAttachmentGeneration(attachmentGeneration.current);
    setPdf(null);
    setReader(null);
    setSkill(null);
    setSkillsOpen(false);
    setSkillsMount((value) => value + 1);
    setDesktopTargets([]);
    setChosenApp(null);
  }, [setDesktopTargets, setPdf, setSkill]);

  // The composer takes the focus whenever the page shows or its window comes to the front.
  useEffect(() => {
    if (!shown) return;
    focusComposer();
    const focused = () => {
      if (!document.querySelector("dialog[open]")) fieldRef.current?.focus();
    };
    window.addEventListener("focus", focused);
    return () => window.removeEventListener("focus", focused);
  }, [focusComposer, shown]);

  // ----- conversation lists -----
  const loadWorkspaceList = useCallback(async () => {
    const ticket = ++listGeneration.current;
    setListLoading(true);
    try {
      const held = (await call("utility_session_status")) === true;
      if (ticket !== listGeneration.current) return;
      if (!held) {
        setWorkspaceList(null);
        return;
      }
      const rows = readSummaries(await call("utility_chat_list"));
      if (ticket === listGeneration.current) setWorkspaceList(rows);
    } catch (failure) {
      if (ticket === listGeneration.current && locationRef.current === "workspace" && accessRef.current.accounts.length > 0) setError(errorText(failure));
    } finally {
      if (ticket === listGeneration.current) setListLoading(false);
    }
  }, [setError]);

  const loadLocalList = useCallback(async () => {
    const ticket = ++listGeneration.current;
    setListLoading(true);
    setLocalList((before) => (before && before.length > 0 ? before : null));
    try {
      const rows = readSummaries(await call("utility_local_chat_list"));
      if (ticket === listGeneration.current) setLocalList(rows);
    } catch {
      // A list that cannot be read keeps the one shown.
    } finally {
      if (ticket === listGeneration.current) setListLoading(false);
    }
  }, []);

  const reloadList = useCallback(() => {
    if (!desktop) return;
    if (locationRef.current === "local") void loadLocalList();
    else if (accessRef.current.state === "ready") void loadWorkspaceList();
  }, [desktop, loadLocalList, loadWorkspaceList]);

  useEffect(() => {
    if (desktop && location === "workspace" && access.state === "ready") void loadWorkspaceList();
  }, [access.state, access.accounts, desktop, loadWorkspaceList, location]);
  useEffect(() => {
    if (desktop && shown && location === "local") void loadLocalList();
  }, [desktop, loadLocalList, location, shown]);

  // ----- opening a conversation -----
  const openConversation = useCallback(
    async (id: string, requestId?: string) => {
      if (inFlightRef.current) {
        setError("Stop the current response before switching conversations.");
        return;
      }
      const before = conversationRef.current;
      const same = id === before;
      setConversationId(id);
      const generation = ++openGeneration.current;
      const reached = cache.reached;
      setLoading(generation);
      try {
        const answer = await call(isLocalId(id) ? "utility_local_chat_get" : "utility_chat_get", { input: { id } });
        if (generation !== openGeneration.current) return;
        const conversation = readConversation(answer);
        if (!conversation) throw "The conversation could not be read.";
        const cached = cache.get(id);
        const live = cached ? isLiveEvent(cached.payload.event) : false;
        const merge = cached && (live || cached.order > reached || (requestId !== undefined && cached.payload.requestId === requestId));
        const messages = merge ? mergePayload(conversation.messages, cached.payload) : conversation.messages;
        setTranscript(messages);
        setFollowSignal((value) => value + 1);
        const nextLocation: ChatLocation = isLocalId(id) ? "local" : "workspace";
        if (nextLocation !== locationRef.current) propsRef.current.setLocation(nextLocation);
        if (nextLocation === "workspace" && conversation.accountId && accessRef.current.accounts.some((item) => item.id === conversation.accountId)) {
          propsRef.current.selectWorkspace(conversation.accountId);
        }
        setHistoryOpen(false);
        if (!same) {
          const chosen = messages.some((message) => message.arenaChosen) ? lastAssistantModel(messages) : null;
          setOverride(chosen ? { conversationId: id, model: chosen } : null);
          setComposer("");
          setAttachments([]);
          clearChoices();
        }
        if (!(same && requestId !== undefined)) propsRef.current.showChat();
        setError("");
        const last = messages[messages.length - 1];
        setBusy(live || (!cached && Boolean(conversation.activeRequestId) && conversation.activeRequestId === last?.requestId));
        if (merge && cached.payload.event.type === "error") reportReplyEnd(cached.payload.event.message);
        if (cached && !live) cache.delete(id);
        if (conversation.pendingArenaId && conversation.accountId) arenaOrigin.current = { conversationId: id, accountId: conversation.accountId };
        arenaRef.current.restore(conversation.pendingArenaId, id);
        setCacheVersion((value) => value + 1);
      } catch (failure) {
        if (generation === openGeneration.current) setError(errorText(failure));
      } finally {
        if (loadingRef.current === generation) setLoading(null);
      }
    },
    [cache, clearChoices, reportReplyEnd, setAttachments, setBusy, setComposer, setConversationId, setError, setLoading, setTranscript],
  );

  // ----- the active request -----
  const activeRequestId = useMemo(() => {
    if (!busy) return null;
    if (inFlight) return inFlight;
    const cached = conversationId ? cache.get(conversationId) : undefined;
    if (cached) return cached.payload.requestId;
    const last = transcript[transcript.length - 1];
    return last?.role === "assistant" ? (last.requestId ?? null) : null;
    // The cache is read again whenever its version moves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [busy, inFlight, conversationId, transcript, cacheVersion]);
  const queue = useChatQueue(desktop, activeRequestId, conversationId, setError);

  // ----- Arena -----
  const sendArenaFollowup = useCallback(
    (round: ArenaRound, text: string) => {
      const conversation = round.conversationId;
      const keep = (generation: number) => {
        if (generation !== sessionGeneration.current) return;
        setUnsentArena((before) => ({ ...before, [conversation]: text }));
      };
      const origin = arenaOrigin.current;
      const model = round.chosen ? round.sides[round.chosen].model : undefined;
      const generation = sessionGeneration.current;
      if (!round.chosen || !model || !origin || origin.conversationId !== conversation || !origin.accountId) {
        keep(generation);
        return;
      }
      let started = false;
      const channel = new Channel<ReplyEvent>((event) => {
        if (event && typeof event === "object" && event.type === "start") started = true;
      });
      const input = { requestId: `followup_${round.arenaId}`, accountId: origin.accountId, conversationId: conversation, model, prompt: text };
      call("utility_chat_stream", { input, onEvent: channel as Channel<never> }).catch((failure: unknown) => {
        if (started) return;
        keep(generation);
        if (generation === sessionGeneration.current && conversationRef.current === conversation) setError(errorText(failure));
      });
    },
    [setError],
  );

  const arena = useArenaRound(desktop, {
    onStarted: (id) => {
      arenaOrigin.current = { conversationId: id, accountId: accessRef.current.selected ?? "" };
      setConversationId(id);
      reloadList();
    },
    onResolved: (round) => {
      if (round.chosen) {
        setArenaMode(false);
        const model = round.sides[round.chosen].model;
        if (model) setOverride({ conversationId: round.conversationId, model });
      }
      if (round.queuedFollowup) sendArenaFollowup(round, round.queuedFollowup);
      if (round.conversationId) void openRef.current(round.conversationId);
      reloadList();
    },
    report: setError,
  });
  const arenaRef = useRef(arena);
  arenaRef.current = arena;
  const arenaRound = arena.round;
  const arenaQueue = useArenaQueue(desktop, arenaRound?.arenaId ? arenaRound.arenaId : null, setError);
  const arenaActive = !local && arenaMode && account?.arenaEnabled === true;
  const running = busy || arenaRound !== null;

  // ----- the model for the next message -----
  const workspaceModel = useWorkspaceModel(account);
  const selectedModel = modelForNextMessage(account, workspaceModel.stored, override, conversationId);
  const arenaActiveRef = useRef(arenaActive);
  arenaActiveRef.current = arenaActive;

  // ----- sending -----
  const queueArenaFollowUp = useCallback(async () => {
    const text = composerRef.current.trim();
    if (text === "" || arenaQueue.text !== null) return;
    if (text.length > 12_000) {
      setError("Shorten your follow-up to 12,000 characters.");
      return;
    }
    if (await arenaQueue.edit({ action: "add", text })) {
      if (composerRef.current.trim() === text) setComposer("");
    }
  }, [arenaQueue, setComposer, setError]);

  const queueFollowUp = useCallback(async () => {
    // Attachments and message choices cannot be queued.
    const text = composerRef.current.trim();
    if (attachmentsRef.current.length > 0 || skillRef.current || skillPendingRef.current || pdfRef.current || pdfReadingRef.current) {
      setError("Queue a text follow-up, or send your attachments after this reply.");
      return;
    }
    if (!activeRequestId || text === "" || !shownRef.current) return;
    if (queue.question) {
      propsRef.current.setNotice("One follow-up is already queued. Your draft is still here.");
      return;
    }
    if (text.length > 12_000) {
      setError("Shorten your follow-up to 12,000 characters.");
      return;
    }
    let pdfContext: string | undefined;
    const named = transcriptPdfs(transcriptRef.current);
    if (named.length > 0) {
      try {
        const { pdfChatContext } = await import("./pdf/pdfDocuments");
        const texts = await pdfChatContext(pdfScope(locationRef.current, accessRef.current.selected), named);
        if (texts.length > 0) pdfContext = texts.join("\n\n");
      } catch (failure) {
        setError(errorText(failure));
        return;
      }
    }
    const question = { id: newRequestId(locationRef.current), text, ...(pdfContext ? { pdfContext } : {}) };
    if (await queue.change({ action: "add", question })) {
      if (shownRef.current && composerRef.current.trim() === text) setComposer("");
    }
  }, [activeRequestId, queue, setComposer, setError]);

  const startStream = useCallback(
    (
      requestId: string,
      prompt: string,
      extras: { images: ClipboardAttachment[]; skill: SelectedSkill | null; windows: readonly DesktopTarget[]; appContext?: string },
    ) => {
      const workspace = locationRef.current === "workspace";
      const conversation = conversationRef.current;
      const imagePaths = extras.images.map((item) => item.imagePath).filter((path): path is string => typeof path === "string");
      const user: ChatMessage = { id: crypto.randomUUID(), role: "user", requestId, content: prompt, status: "complete", images: imagePaths };
      const placeholderModel = workspace ? selectedModel : localServerRef.current.model;
      const placeholder: ChatMessage = { id: crypto.randomUUID(), role: "assistant", requestId, content: "", status: "streaming", ...(placeholderModel ? { model: placeholderModel } : {}) };
      setTranscript((before) => [...before, user, placeholder]);

      const finish = () => {
        setInFlight(null);
        setBusy(false);
        reloadList();
      };
      const channel = new Channel<ReplyEvent>((event) => {
        if (inFlightRef.current !== requestId || !event || typeof event !== "object") return;
        if (event.type === "start") {
          setConversationId(event.conversationId);
          return;
        }
        setTranscript((before) => applyOwnEvent(before, requestId, event));
        if (endsReply(event)) {
          if (event.conversationId) setConversationId(event.conversationId);
          if (event.type === "error") reportReplyEnd(event.message);
          finish();
        }
      });
      const desktopTools = extras.windows.map(({ id, app, title }) => ({ id, app, title }));
      const input = {
        ...workspaceInput({ requestId, conversationId: conversation, accountId: accessRef.current.selected ?? "", model: selectedModel, prompt, ...extras }),
        ...(desktopTools.length > 0 ? { desktopTools } : {}),
      };
      const sent = workspace
        ? call("utility_chat_stream", { input, onEvent: channel as Channel<never> })
        : call("utility_local_chat_stream", {
            input: {
              requestId,
              ...(conversation ? { conversationId: conversation } : {}),
              ...(desktopTools.length > 0 ? { desktopTools } : {}),
              ...(input.imageIds.length > 0 ? { imageIds: input.imageIds } : {}),
              prompt,
              ...(extras.skill ? { skill: extras.skill } : {}),
              ...(extras.appContext ? { appContext: extras.appContext } : {}),
              port: localServerRef.current.port,
              model: localServerRef.current.model ?? "",
            },
            onEvent: channel as Channel<never>,
          });
      sent.catch((failure: unknown) => {
        if (inFlightRef.current !== requestId) return;
        setInFlight(null);
        setBusy(false);
        reportReplyEnd(errorText(failure));
        setTranscript((before) => {
          const index = before.findIndex((entry) => entry.role === "assistant" && entry.requestId === requestId);
          if (index < 0) return before;
          const copy = [...before];
          copy[index] = { ...copy[index]!, status: "error" };
          return copy;
        });
      });
    },
    [reloadList, reportReplyEnd, selectedModel, setBusy, setConversationId, setInFlight, setTranscript],
  );

  const send = useCallback(
    (given?: string, appId?: string) => {
      if (pendingAsk.current) return;
      const fromComposer = given === undefined;
      if (arenaRef.current.round) {
        if (fromComposer) void queueArenaFollowUp();
        return;
      }
      const text = (given ?? composerRef.current).trim();
      if (!appId) {
        const mail = mailSentence(text);
        if (text !== "" && mail !== null) {
          if (fromComposer) setComposer("");
          propsRef.current.goMailSearch(mail);
          return;
        }
      }
      if (busyRef.current && fromComposer) {
        void queueFollowUp();
        return;
      }
      const attached = fromComposer ? attachmentsRef.current : [];
      const attachedPdf = fromComposer ? pdfRef.current : null;
      if ((text === "" && attached.length === 0 && !attachedPdf) || pdfReadingRef.current || busyRef.current || skillPendingRef.current || loadingRef.current !== null || inFlightRef.current) return;
      if (locationRef.current === "local" && !localServerRef.current.model) {
        propsRef.current.showChat();
        setError("Choose a running local model before sending.");
        return;
      }
      if (locationRef.current !== "local" && (!accessRef.current.selected || !accessRef.current.accounts.some((item) => item.id === accessRef.current.selected))) {
        setError(accessRef.current.accounts.length === 0 ? "" : "Choose a workspace to send your question.");
        propsRef.current.showChat();
        return;
      }
      const chosenSkill = shownRef.current ? skillRef.current : null;
      const parts = {
        skill: chosenSkill?.name ?? null,
        text,
        clipboardTexts: attachmentTexts(attached),
        imageCount: attachmentImageIds(attached).length,
        pdf: attachedPdf ? { id: attachedPdf.id, name: attachedPdf.name } : null,
      };
      const prompt = composePrompt(parts);
      const refusal = refusePrompt(parts, prompt, arenaActiveRef.current && desktopTargetsRef.current.length > 0);
      if (refusal) {
        if (refusal.showChat) propsRef.current.showChat();
        setError(refusal.error);
        return;
      }
      const requestId = newRequestId(locationRef.current);
      setInFlight(requestId);
      const generation = attachmentGeneration.current;
      const held = { attached, pdf: attachedPdf, skill: chosenSkill, app: appId ? null : chosenAppRef.current, windows: desktopTargetsRef.current };
      const scope = pdfScope(locationRef.current, accessRef.current.selected);
      const named = transcriptPdfs(transcriptRef.current);

      // Everything is on its way: the page lets go of the message.
      const proceed = (appContext: string) => {
        if (inFlightRef.current !== requestId || attachmentGeneration.current !== generation) {
          if (inFlightRef.current === requestId) setInFlight(null);
          return;
        }
        setHistoryOpen(false);
        setFollowSignal((value) => value + 1);
        setBusy(true);
        setError("");
        if (fromComposer) setComposer("");
        propsRef.current.showChat();
        setAttachments([]);
        clearChoices();
        if (arenaActiveRef.current) {
          setInFlight(null);
          setBusy(false);
          const cleared = attachmentGeneration.current;
          const emptied = attachmentsRef.current;
          const input = workspaceInput({
            requestId,
            conversationId: conversationRef.current,
            accountId: accessRef.current.selected ?? "",
            model: selectedModel,
            prompt,
            images: held.attached,
            skill: held.skill,
            appContext,
          });
          void arenaRef.current.start(input).then((outcome) => {
            if (outcome !== "rejected" || !fromComposer) return;
            // The user's own changes since then win over the message given back.
            if (attachmentGeneration.current !== cleared || attachmentsRef.current !== emptied) return;
            if (composerRef.current === "") setComposer(text);
            setAttachments(held.attached);
            setPdf(held.pdf);
            setSkill(held.skill);
            setChosenApp(held.app);
          });
          return;
        }
        startStream(requestId, prompt, { images: held.attached.filter((item) => item.kind === "image"), skill: held.skill, windows: held.windows, appContext });
      };
      const refuse = (failure: unknown, fallback = "") => {
        if (inFlightRef.current !== requestId) return;
        setInFlight(null);
        setError((failure instanceof Error ? failure.message : errorText(failure)) || fallback);
      };

      // The chosen app's tools, or those of the app whose view produced this text.
      let appText = "";
      try {
        const app = appId ? (getChatApp(appId) ?? null) : held.app;
        if (app) appText = appContextText(app);
      } catch (failure) {
        refuse(failure);
        return;
      }
      if (!attachedPdf && named.length === 0) {
        proceed(appText);
        return;
      }
      // A new PDF is stored under this request first; the context names the
      // conversation's PDFs and then this one.
      void (async () => {
        const documents = await import("./pdf/pdfDocuments");
        if (attachedPdf) await documents.savePdf(scope, requestId, attachedPdf);
        const list = attachedPdf ? [...named, { id: attachedPdf.id, requestId }] : named;
        return [appText, ...(await documents.pdfChatContext(scope, list))].filter((piece) => piece !== "").join("\n\n");
      })().then(proceed, (failure: unknown) => refuse(failure, "Could not save the PDF on this Mac."));
    },
    [clearChoices, queueArenaFollowUp, queueFollowUp, selectedModel, setAttachments, setBusy, setComposer, setError, setInFlight, setPdf, setSkill, startStream],
  );

  // ----- events of replies that run elsewhere -----
  const onChatEvent = useCallback(
    (payload: ChatEventPayload) => {
      if (!payload || typeof payload !== "object" || !payload.event || typeof payload.conversationId !== "string") return;
      if (inFlightRef.current && payload.requestId === inFlightRef.current) return;
      const event = payload.event;
      const payloadLocation: ChatLocation = isLocalId(payload.conversationId) ? "local" : "workspace";
      if (endsReply(event) && payloadLocation === locationRef.current) reloadList();
      const current = conversationRef.current;
      if (launcher && payload.conversationId !== current) return;
      const previous = cache.get(payload.conversationId);
      cache.put(payload, current);
      setCacheVersion((value) => value + 1);
      if (payload.conversationId !== current || inFlightRef.current) return;
      const opening = loadingRef.current !== null;
      if (event.type === "start") {
        setBusy(true);
        if (!opening || (previous && previous.payload.requestId !== payload.requestId)) void openConversation(payload.conversationId, payload.requestId);
      } else if (event.type === "delta" || event.type === "draft" || event.type === "desktop_activity") {
        setBusy(true);
        if (!opening) setTranscript((before) => mergePayload(before, payload));
      } else {
        setBusy(false);
        if (event.type === "error") reportReplyEnd(event.message);
        if (!opening) void openConversation(payload.conversationId, payload.requestId);
      }
    },
    [cache, launcher, openConversation, reloadList, reportReplyEnd, setBusy, setTranscript],
  );

  const onChatEventRef = useRef(onChatEvent);
  onChatEventRef.current = onChatEvent;
  const openRef = useRef(openConversation);
  openRef.current = openConversation;

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    const stops: Promise<Unlisten | null>[] = [
      listen<ChatEventPayload>("utility-chat-event", (event) => {
        if (live) onChatEventRef.current(event.payload);
      }).catch(() => null),
      listen<{ conversationId?: string }>("utility-conversation", (event) => {
        const id = event.payload?.conversationId;
        if (live && typeof id === "string" && id !== "") void openRef.current(id);
      }).catch(() => null),
    ];
    return () => {
      live = false;
      for (const stop of stops) void stop.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, [desktop]);

  // The chat window starts on the conversation of its address.
  const addressOpened = useRef(false);
  const addressChecked = useRef(false);
  useEffect(() => {
    if (launcher || addressOpened.current || !desktop) return;
    const id = new URLSearchParams(window.location.search).get("conversation");
    if (!id || transcriptRef.current.length > 0 || arenaRef.current.round) return;
    if (!isLocalId(id) && access.state !== "ready") {
      // With the chat set to this Mac nothing else checks workspace access; the address asks for it.
      if (locationRef.current === "local" && !addressChecked.current) {
        addressChecked.current = true;
        propsRef.current.checkAi({ evenWhenLocal: true });
      }
      return;
    }
    addressOpened.current = true;
    void openConversation(id);
  }, [access.state, desktop, launcher, location, openConversation]);

  // ----- new chat, location and workspace -----
  const newChat = useCallback(() => {
    setOverride(null);
    openGeneration.current += 1;
    setLoading(null);
    setConversationId(null);
    setTranscript([]);
    setAttachments([]);
    clearChoices();
    setComposer("");
    setHistoryOpen(false);
    setError("");
    propsRef.current.showChat();
    focusComposer();
  }, [clearChoices, focusComposer, setAttachments, setComposer, setConversationId, setError, setLoading, setTranscript]);

  const switchLocation = useCallback(
    (next: ChatLocation) => {
      if (next === locationRef.current || busyRef.current || arenaRef.current.round) return;
      setOverride(null);
      openGeneration.current += 1;
      listGeneration.current += 1;
      setLoading(null);
      setListLoading(false);
      setConversationId(null);
      setTranscript([]);
      setHistoryOpen(false);
      setError("");
      clearChoices();
      propsRef.current.setLocation(next);
      focusComposer();
    },
    [clearChoices, focusComposer, setConversationId, setError, setLoading, setTranscript],
  );

  useImperativeHandle(
    props.handle,
    () => ({
      quickAsk(text: string) {
        const trimmed = text.trim();
        if (trimmed === "") {
          propsRef.current.showChat();
          return;
        }
        const mail = mailSentence(trimmed);
        if (mail !== null) {
          propsRef.current.goMailSearch(mail);
          return;
        }
        if (busyRef.current || inFlightRef.current || arenaRef.current.round) {
          setError("Wait for the current reply or stop it before starting a new chat.");
          propsRef.current.showChat();
          return;
        }
        newChat();
        setComposer(text);
        if (!desktop) return;
        if (locationRef.current === "workspace" && accessRef.current.state !== "ready") propsRef.current.setChecking();
        pendingAsk.current = { text, location: locationRef.current, workspace: accessRef.current.selected, generation: openGeneration.current };
        setCacheVersion((value) => value + 1);
      },
      newChat,
      promote() {
        const id = conversationRef.current;
        if (id) void propsRef.current.run(() => call("utility_show_chat", { input: { conversationId: id } }));
      },
      switchWorkspace(id: string) {
        if (busyRef.current || arenaRef.current.round) return;
        pendingAsk.current = null;
        if (conversationRef.current || loadingRef.current !== null) newChat();
        clearChoices();
        propsRef.current.selectWorkspace(id);
      },
      sessionChanged() {
        sessionGeneration.current += 1;
        setUnsentArena({});
        setRubricTarget(null);
        if (locationRef.current !== "workspace") return;
        arenaRef.current.clear();
        arenaOrigin.current = null;
        setArenaMode(false);
        setOverride(null);
        setInFlight(null);
        setBusy(false);
        cache.clear();
        setLoading(null);
        clearChoices();
        setConversationId(null);
        setTranscript([]);
        setWorkspaceList(null);
        openGeneration.current += 1;
      },
      hidden() {
        pendingAsk.current = null;
      },
      closeTransientView() {
        // In the order in which they take the transcript's place.
        if (historyOpen) setHistoryOpen(false);
        else if (reader) setReader(null);
        else if (appsOpen) setAppsOpen(false);
        else if (skillsOpen) setSkillsOpen(false);
        else return false;
        return true;
      },
      attachClipboard(answer: unknown) {
        const entry = readClipboardEntry(answer);
        if (entry) setAttachments((before) => addAttachment(before, entry));
      },
      async importDraft(text: string, image?: Blob) {
        if (busyRef.current || inFlightRef.current) throw "Finish or stop the current AI reply before opening another draft.";
        if (composerRef.current.trim() !== "") throw "There is an unsent AI draft. Send or clear it in AI before adding this work.";
        let entry = null;
        if (image) {
          if (image.size === 0 || image.size > MAX_DRAFT_IMAGE) throw "Images must be nonempty and no larger than 20 MiB.";
          const data = await readDataUrl(image);
          entry = readClipboardEntry(await call("utility_chat_attach_image", { input: { data } }));
        }
        newChat();
        setComposer(text);
        if (entry) setAttachments([entry]);
      },
    }),
    [
      appsOpen,
      cache,
      clearChoices,
      desktop,
      historyOpen,
      newChat,
      reader,
      setAttachments,
      setBusy,
      setComposer,
      setConversationId,
      setError,
      setInFlight,
      setLoading,
      setTranscript,
      skillsOpen,
    ],
  );

  // A quick ask waits for the chat to be ready, then sends itself.
  useEffect(() => {
    const ask = pendingAsk.current;
    if (!ask) return;
    if (!shown || composer !== ask.text || location !== ask.location || openGeneration.current !== ask.generation || attachments.length > 0 || skill || skillPending) {
      pendingAsk.current = null;
      return;
    }
    if (location === "local") {
      // The picker starts looking only once the page shows; the ask waits for it.
      if (localServer.discovering) return;
      pendingAsk.current = null;
      if (localServer.model) send();
      return;
    }
    if (access.state === "checking") return;
    pendingAsk.current = null;
    if (!access.selected || access.state !== "ready") return;
    if (access.selected !== ask.workspace && ask.workspace !== null) {
      setError("Your workspace changed. Review the destination before sending.");
      return;
    }
    send();
  });

  // ----- what the page tells the window -----
  const activeReply = activeRequestId ? transcript.find((entry) => entry.role === "assistant" && entry.requestId === activeRequestId) : undefined;
  const approval = running ? waitingApproval(activeReply?.activities) : null;
  const footer = chatFooter({
    running,
    approvalWaiting: approval !== null,
    arena: arenaRound ? { sidesEnded: !sideRunning(arenaRound), judgmentPending: arenaRound.judgment?.status === "pending" } : null,
    local,
    windowsSelected: desktopTargets.length > 0,
  });
  const { onStatus } = props;
  useEffect(() => onStatus({ running, footer, hasConversation: conversationId !== null }), [conversationId, footer, onStatus, running]);

  // ----- drawing -----
  const list = local ? localList : (workspaceList?.filter((row) => row.accountId === access.selected) ?? null);
  const historyDisabled = running || composer.trim() !== "" || attachments.length > 0;
  const history = (
    <HistoryList conversations={list} loading={listLoading} current={conversationId} disabled={historyDisabled} onOpen={(id) => void openConversation(id)} />
  );
  const copy = (text: string) => void props.run(() => call("utility_copy_text", { input: { text } }), "Copied");
  const openUrl = (url: string) => void props.run(() => call("utility_open_url", { input: { url } }));
  const canSend = (local ? Boolean(localServer.model) : Boolean(account)) && !skillPending && !pdfReading && (composer.trim() !== "" || attachments.length > 0 || pdf !== null);

  // An image pasted into the composer is stored as a clipboard entry and attached.
  const attachPastedImage = (image: Blob) => {
    readDataUrl(image)
      .then((data) => call("utility_chat_attach_image", { input: { data } }))
      .then(
        (answer) => {
          const entry = readClipboardEntry(answer);
          if (entry) setAttachments((before) => addAttachment(before, entry));
        },
        (failure: unknown) => setError(errorText(failure)),
      );
  };
  const pasteImage = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (!desktop || running) return;
    const data = event.clipboardData;
    const file =
      Array.from(data?.files ?? []).find((item) => item.type.startsWith("image/")) ??
      Array.from(data?.items ?? [])
        .filter((item) => item.kind === "file" && item.type.startsWith("image/"))
        .map((item) => item.getAsFile())
        .find((item): item is File => item !== null);
    if (file) {
      event.preventDefault();
      attachPastedImage(file);
      return;
    }
    // A clipboard that holds only an image reaches the page's paste event
    // with no data at all; the same paste may still read it from the
    // clipboard itself.
    if ((data?.types.length ?? 0) > 0 || !navigator.clipboard?.read) return;
    navigator.clipboard.read().then(
      async (items) => {
        const item = items.find((candidate) => candidate.types.some((type) => type.startsWith("image/")));
        const type = item?.types.find((candidate) => candidate.startsWith("image/"));
        if (item && type) attachPastedImage(await item.getType(type));
      },
      () => undefined,
    ).catch(() => setError("The pasted image could not be read."));
  };
  const choosePdf = (file: File) => {
    const generation = attachmentGeneration.current;
    setPdfReading(true);
    import("./pdf/pdfDocuments")
      .then(({ preparePdf }) => preparePdf(file))
      .then(
        (prepared) => {
          if (generation === attachmentGeneration.current) setPdf(prepared);
        },
        (failure: unknown) => setError(failure instanceof Error ? failure.message : errorText(failure)),
      )
      .finally(() => setPdfReading(false));
  };
  const openCitation = (id: string, page: number) => {
    const named = transcriptPdfs(transcriptRef.current).find((item) => item.id === id);
    if (!named) {
      setError("This citation is not attached to this chat.");
      return;
    }
    setHistoryOpen(false);
    setSkillsOpen(false);
    setReader({ requestId: named.requestId, id, page });
  };
  const attached =
    skill || attachments.length > 0 || pdf || chosenApp ? (
      <>
        {pdf && (
          <div className="chat-attachment chat-pdf-attachment">
            <span>
              {`${pdf.name} · ${pdf.pages} pages · ${pdf.excerpt ? "extracted text" : "no extractable text"} to ${local ? "local model" : "workspace AI"}`}
            </span>
            <button type="button" aria-label="Remove PDF" onClick={() => setPdf(null)}>
              ×
            </button>
          </div>
        )}
        {chosenApp && <ChosenApp name={chosenApp.name} onRemove={() => setChosenApp(null)} />}
        {skill && <ChosenSkill skill={skill} local={local} onRemove={() => setSkill(null)} />}
        <ClipboardAttachmentList attachments={attachments} onRemove={(id) => setAttachments((before) => before.filter((item) => item.id !== id))} />
      </>
    ) : null;
  const openRubricFromVerdict = (arenaId: string, shown: ArenaJudgment) => {
    if (account) setRubricTarget({ accountId: account.id, arenaId, shownRevision: shown.feedbackRevision ?? null });
  };
  const forgetUnsentArena = () => {
    const id = conversationRef.current;
    if (!id) return;
    setUnsentArena((before) => {
      const next = { ...before };
      delete next[id];
      return next;
    });
  };
  const savedJudgment = (message: ChatMessage) => {
    const arenaId = message.arenaChoice?.arenaId;
    if (!message.arenaJudgment || !arenaId) return null;
    return (
      <JudgmentView
        arenaId={arenaId}
        judgment={message.arenaJudgment}
        previousJudgments={message.arenaPreviousJudgments}
        saved
        judgeEnabled={account?.arenaJudgeEnabled === true}
        snapshot={judgmentSnapshot}
        setSnapshot={setJudgmentSnapshot}
        onFeedback={(shown) => openRubricFromVerdict(arenaId, shown)}
      />
    );
  };
  const showIllustration = !conversationId && !running && list !== null && list.length === 0 && (local ? false : access.state === "ready");

  const empty = (
    <EmptyChat
      local={local}
      access={access}
      illustration={showIllustration}
      windowsSelected={desktopTargets.length > 0}
      onAiButton={props.pressAiButton}
      onUnlock={props.unlock}
    />
  );

  return (
    <section ref={pageRef} className={`chat-page chat-page-${mode}`} hidden={!shown} aria-label="Chat">
      {!launcher && (
        <aside className="chat-side">
          <button type="button" className="chat-new" disabled={running} onClick={newChat}>
            <span className="chat-plus">＋</span>{" New chat"}
          </button>
          {history}
          <button type="button" className="chat-open-workspace" onClick={() => void call("utility_show_workspace", {}).catch((failure: unknown) => setError(errorText(failure)))}>
            Open workspace ↗
          </button>
        </aside>
      )}
      <div className="chat-main">
        <div className="chat-title-row">
          <div className="chat-location" role="group" aria-label="Chat location">
            <button type="button" aria-pressed={!local} disabled={running} onClick={() => switchLocation("workspace")}>
              Workspace
            </button>
            <button type="button" aria-pressed={local} disabled={running} onClick={() => switchLocation("local")}>
              On this Mac
            </button>
          </div>
          {launcher && (local || access.state === "ready") && (
            <button type="button" className="chat-history-toggle" aria-pressed={historyOpen} onClick={() => setHistoryOpen((open) => !open)}>
              History
            </button>
          )}
          <div className="chat-title-space" />
          {!local && account?.modelLabel && (
            <ModelPicker
              account={account}
              selected={selectedModel}
              onSelect={(id) => {
                setOverride(null);
                workspaceModel.select(id);
              }}
              busy={running}
              arenaMode={arenaActive || arenaRound !== null}
              onMode={setArenaMode}
              onLeaderboard={() => openUrl(ARENA_LEADERBOARD_URL)}
              onFeedback={() => {
                if (account) setRubricTarget({ accountId: account.id });
              }}
            />
          )}
          {launcher && (transcript.length > 0 || conversationId) && (
            <>
              <button type="button" className="chat-title-button" disabled={running} onClick={newChat}>
                New chat
              </button>
              <button
                type="button"
                className="chat-title-button"
                title={props.promoteTitle}
                disabled={!conversationId}
                onClick={() => {
                  const id = conversationRef.current;
                  if (id) void props.run(() => call("utility_show_chat", { input: { conversationId: id } }));
                }}
              >
                Expand ↗
              </button>
            </>
          )}
        </div>
        {local && (
          <LocalServerPanel server={localServer} busy={running} onReveal={() => void props.run(() => call("utility_reveal_clipboard_storage"))} />
        )}
        {launcher && historyOpen ? (
          <div className="chat-transcript">{history}</div>
        ) : reader ? (
          <LazyPdfReader
            key={`${reader.requestId}/${reader.id}/${reader.page}`}
            scope={pdfScope(location, access.selected)}
            requestId={reader.requestId}
            id={reader.id}
            page={reader.page}
            onClose={() => {
              setReader(null);
              focusComposer();
            }}
          />
        ) : appsOpen && desktop ? (
          <LazyAppManager
            local={local}
            onUse={(app) => {
              setChosenApp(app);
              setAppsOpen(false);
              focusComposer();
            }}
            onClose={() => setAppsOpen(false)}
          />
        ) : skillsOpen && desktop ? (
          <SkillsPanel
            key={skillsMount}
            selected={skill}
            onSelect={(chosen) => {
              setSkill(chosen);
              if (!chosen) return;
              setSkillsOpen(false);
              focusComposer();
            }}
            onPending={setSkillPending}
            onClose={() => setSkillsOpen(false)}
          />
        ) : (
          <Transcript
            messages={transcript}
            conversationId={conversationId}
            account={account}
            local={local}
            contentBusy={running || composer.trim() !== ""}
            followSignal={followSignal}
            empty={empty}
            onCopy={copy}
            onOpenUrl={openUrl}
            onReply={(text, appId) => send(text, appId)}
            onPdf={openCitation}
            focusComposer={focusComposer}
            activeRequestId={running ? activeRequestId : null}
            turnExtra={(message) => savedJudgment(message)}
            after={
              arenaRound ? (
                <ArenaRoundView
                  round={arenaRound}
                  account={account}
                  changing={arena.changing || arenaQueue.changing}
                  snapshot={judgmentSnapshot}
                  setSnapshot={setJudgmentSnapshot}
                  decide={(action) => void arena.decide(action)}
                  onFeedback={openRubricFromVerdict}
                  onCopy={copy}
                  onOpenUrl={openUrl}
                />
              ) : undefined
            }
          />
        )}
        <Composer
          fieldRef={fieldRef}
          launcher={launcher}
          text={composer}
          setText={setComposer}
          running={running}
          hasTranscript={transcript.length > 0}
          activeRequestId={activeRequestId}
          canSend={canSend}
          queue={{
            question: queue.question,
            steering: queue.steering,
            changing: queue.changing,
            unsent: queue.unsent,
            hasConversation: conversationId !== null,
            steer: () => {
              if (queue.question) void queue.change({ action: "steer", id: queue.question.id });
            },
            remove: () => {
              if (queue.question) void queue.change({ action: "remove", id: queue.question.id });
            },
            useUnsent: () => {
              if (!queue.unsent) return;
              setComposer(queue.unsent.text);
              queue.dismissUnsent();
              focusComposer();
            },
            dismissUnsent: queue.dismissUnsent,
          }}
          arena={{
            round: arenaRound !== null,
            queued: arenaQueue.text,
            busy: arena.changing || arenaQueue.changing,
            hasArenaId: Boolean(arenaRound?.arenaId),
            remove: () => void arenaQueue.edit({ action: "remove" }),
            end: () => void arena.decide({ action: "cancel" }),
            unsent: conversationId ? (unsentArena[conversationId] ?? null) : null,
            useUnsent: () => {
              const text = conversationId ? unsentArena[conversationId] : undefined;
              if (text === undefined) return;
              setComposer(text);
              forgetUnsentArena();
              focusComposer();
            },
            dismissUnsent: () => forgetUnsentArena(),
          }}
          onSend={() => send()}
          onStop={() => {
            if (activeRequestId) void props.run(() => call("utility_chat_cancel", { input: { requestId: activeRequestId } }));
          }}
          onSearch={() => {
            const query = composer.trim();
            if (query) void props.run(() => call("open_workspace_search", { query }));
          }}
          onAttachClipboard={props.goClipboard}
          attached={attached}
          hasAttachments={attached !== null}
          skills={
            desktop
              ? {
                  open: skillsOpen,
                  toggle: () => {
                    setHistoryOpen(false);
                    setAppsOpen(false);
                    setSkillsOpen((open) => !open);
                  },
                }
              : undefined
          }
          apps={
            desktop
              ? {
                  open: appsOpen,
                  toggle: () => {
                    setHistoryOpen(false);
                    setReader(null);
                    setSkillsOpen(false);
                    setAppsOpen((open) => !open);
                  },
                }
              : undefined
          }
          onPaste={pasteImage}
          pdf={{ reading: pdfReading, choose: choosePdf }}
          onArrowUpEmpty={() => (pageRef.current ? focusLastSource(pageRef.current) : false)}
          desktop={{
            windows: desktopTargets,
            local,
            choose: () => setChooserOpen(true),
            remove: (id) => setDesktopTargets(desktopTargetsRef.current.filter((item) => item.id !== id)),
            waiting: approval ? textOf(approval, "window") : null,
            review: () => {
              if (!approval || !activeRequestId) return;
              const step = document.getElementById(stepElementId(activeRequestId, approval.id));
              step?.scrollIntoView?.({ block: "center" });
              step?.focus();
            },
          }}
        />
        {chooserOpen && (
          <WindowChooser
            selected={desktopTargets}
            local={local}
            onChange={setDesktopTargets}
            onClose={() => {
              setChooserOpen(false);
              focusComposer();
            }}
          />
        )}
      </div>
      {rubricTarget && (
        <RubricDialog
          accountId={rubricTarget.accountId}
          email={access.accounts.find((item) => item.id === rubricTarget.accountId)?.email ?? ""}
          arenaId={rubricTarget.arenaId}
          shownRevision={rubricTarget.shownRevision}
          onRejudged={rubricTarget.arenaId ? setJudgmentSnapshot : undefined}
          onSaved={() => {
            const fromPicker = !rubricTarget.arenaId;
            setRubricTarget(null);
            if (fromPicker) props.setNotice("Rubric feedback saved");
          }}
          close={() => setRubricTarget(null)}
        />
      )}
    </section>
  );
}
