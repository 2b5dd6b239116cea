import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { NativeEngine } from "../engine/native_engine";
import { SignatureFileStore } from "../engine/signature_store";
import type { PathInput } from "../engine/types";
import type { Invoke } from "../engine/wire";
import { invoke as windowInvoke } from "../engine/wire";
import { readAutoUpdate, readDropAnswer, writeAutoUpdate } from "../foundation/storage";
import { LangContext } from "../i18n/lang_context";
import { onLangChange, startLang } from "../i18n/lang_store";
import type { Lang, Translate } from "../i18n/translator";
import { translator } from "../i18n/translator";
import { DropChoiceDialog } from "../shell/DropChoiceDialog";
import { FailedFilesStrip } from "../shell/FailedFilesStrip";
import { fallbackShell } from "../shell/fallback_shell";
import type { IntakeDeps, IntakeResult } from "../shell/intake";
import { ACCEPTED_EXTENSIONS, acceptedDropPaths, convertToPdf, runIntake } from "../shell/intake";
import type { QuorvanShell } from "../shell/services";
import { currentShell } from "../shell/services";
import { UpdateBar } from "../shell/UpdateBar";
import { updateStatusText } from "../shell/updates";
import { useUpdates } from "../shell/use_updates";
import { VersionNotice } from "../shell/VersionNotice";
import { WorkspaceTabs } from "./WorkspaceTabs";

export interface StartHooks {
  /** Runs the self-test once when the back end says the self-test mode is on. */
  selfTest?: (context: { engine: NativeEngine; invoke: Invoke }) => Promise<void>;
  /** The answer of take_pending_files when it was asked before the shell rendered. */
  pendingFiles?: Promise<unknown>;
}

export interface DesktopShellProps {
  shell?: QuorvanShell;
  invoke?: Invoke;
  engine?: NativeEngine;
  signatureStore?: SignatureFileStore;
  hooks?: StartHooks;
}

const subtitle = (t: Translate) => t("Для macOS · нативное ядро, файл отображается в память");

function describe(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return typeof error === "string" ? error : String(error);
}

export function DesktopShell(props: DesktopShellProps) {
  const shell = props.shell ?? currentShell() ?? fallbackShell;
  const invoke = props.invoke ?? windowInvoke;
  const engine = useMemo(() => props.engine ?? new NativeEngine(invoke), []);
  const signatureStore = useMemo(() => props.signatureStore ?? new SignatureFileStore(invoke), []);

  const [lang, setLang] = useState<Lang>(() => startLang(shell));
  // The dialogs are asked from callbacks made once: they read the language here.
  const langRef = useRef(lang);
  langRef.current = lang;
  useEffect(() => onLangChange(setLang), []);

  const [version, setVersion] = useState("");
  // A queue, so files of two quick drops are not lost before the tabs take the first.
  const [dropped, setDropped] = useState<IntakeResult[]>([]);
  const handOver = useCallback((result: IntakeResult) => setDropped((queue) => [...queue, result]), []);
  const [question, setQuestion] = useState<{ paths: string[]; dropped: boolean; resolve: (answer: boolean | null) => void } | null>(
    null,
  );
  const [failed, setFailed] = useState<string[]>([]);
  const [openFailures, setOpenFailures] = useState<string[]>([]);
  const onOpenFailed = useCallback((message: string) => setOpenFailures((list) => [...list, message]), []);
  const [pendingTaken, setPendingTaken] = useState(false);
  const [autoUpdate, setAutoUpdate] = useState(readAutoUpdate);

  const dirty = useRef(false);
  const guard = useRef<(() => Promise<boolean>) | null>(null);
  const closing = useRef(false);
  // One intake at a time, so at most one drop question is open.
  const intakeChain = useRef<Promise<unknown>>(Promise.resolve());

  const intakeDeps: IntakeDeps = useMemo(
    () => ({
      rememberedAnswer: readDropAnswer,
      askTogether: (paths, dropped) => new Promise((resolve) => setQuestion({ paths, dropped, resolve })),
      imageToPdf: async (path) => (await invoke("image_to_pdf", { path })) as string,
      showFailed: setFailed,
      log: (message, ...details) => console.warn(message, ...details),
    }),
    [invoke],
  );

  const intake = useCallback(
    (paths: string[], dropped = false): Promise<IntakeResult | null> => {
      const run = intakeChain.current.then(() => runIntake(paths, intakeDeps, dropped));
      intakeChain.current = run.catch(() => undefined);
      return run;
    },
    [intakeDeps],
  );

  const writeDiagnostic = useCallback(
    (line: string) => {
      invoke("write_diagnostic", { line }).catch(() => undefined);
    },
    [invoke],
  );

  useEffect(() => {
    shell.version().then(
      (text) => setVersion(typeof text === "string" ? text : ""),
      () => undefined,
    );

    if (props.hooks?.selfTest) {
      const selfTest = props.hooks.selfTest;
      invoke("selftest_enabled").then(
        (on) => {
          if (on === true) void selfTest({ engine, invoke });
        },
        () => undefined,
      );
    }

    // The command line's files at start, and later those a second launch handed to this window.
    const takePending = async (asked?: Promise<unknown>) => {
      try {
        let pending: unknown = [];
        try {
          pending = await (asked ?? invoke("take_pending_files"));
        } catch {
          pending = [];
        }
        const paths = Array.isArray(pending) ? pending.filter((p): p is string => typeof p === "string") : [];
        if (paths.length > 0) {
          const result = await intake(paths);
          if (result) handOver(result);
        }
      } catch (error) {
        console.warn("[Quorvan] файл из системы не открылся:", error);
      }
    };
    void takePending(props.hooks?.pendingFiles).finally(() => setPendingTaken(true));
    const stopOpened = shell.onFilesOpened ? shell.onFilesOpened(() => void takePending()) : () => undefined;

    const stopDrops = shell.onDragDrop((event) => {
      if (event.type !== "drop") return;
      const paths = acceptedDropPaths(event.paths ?? []);
      if (paths.length === 0) return;
      intake(paths, true).then(
        (result) => {
          if (result) handOver(result);
        },
        (error) => console.warn("[Quorvan] файл не открылся:", error),
      );
    });

    const stopClose = shell.onCloseRequested(() => {
      if (!dirty.current) return false;
      if (closing.current) return true; // the questions of the first request are still open
      closing.current = true;
      void (async () => {
        try {
          const ok = guard.current ? await guard.current() : true;
          if (!ok) return;
          dirty.current = false;
          try {
            await shell.destroyWindow();
          } catch (error) {
            dirty.current = true;
            writeDiagnostic(`закрытие: destroy не удалось: ${describe(error)}`);
          }
        } finally {
          closing.current = false;
        }
      })();
      return true;
    });

    return () => {
      stopOpened();
      stopDrops();
      stopClose();
    };
  }, []);

  const pickFiles = useCallback(async (): Promise<PathInput[]> => {
    const t = translator(langRef.current);
    const chosen = await shell.openDialog({
      title: t("Открыть"),
      multiple: true,
      directory: false,
      filters: [
        { name: t("Документы и картинки"), extensions: [...ACCEPTED_EXTENSIONS] },
        { name: "PDF", extensions: ["pdf"] },
      ],
    });
    const list = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    return list.filter((path) => typeof path === "string" && path !== "").map((path) => ({ kind: "path", path }));
  }, [shell]);

  const pickSaveDir = useCallback(async (): Promise<string | null> => {
    const chosen = await shell.openDialog({ title: translator(langRef.current)("Выбрать папку"), directory: true, multiple: false });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    return typeof path === "string" && path !== "" ? path : null;
  }, [shell]);

  const pickSavePath = useCallback(
    async (defaultPath: string): Promise<string | null> => {
      const chosen = await shell.saveDialog({
        title: translator(langRef.current)("Сохранить"),
        defaultPath,
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      });
      return typeof chosen === "string" && chosen !== "" ? chosen : null;
    },
    [shell],
  );

  const превратить = useCallback((paths: string[]) => convertToPdf(paths, intakeDeps), [intakeDeps]);
  const подготовить = useCallback(
    async (paths: string[]) => {
      const result = await intake(paths);
      return result ? { пути: result.paths, вместе: result.together } : null;
    },
    [intake],
  );

  const onDroppedHandled = useCallback(() => setDropped((queue) => queue.slice(1)), []);
  const onTitleChange = useCallback(
    (title: string) => {
      shell.setTitle(title).catch(() => undefined);
    },
    [shell],
  );
  const onDirtyChange = useCallback((value: boolean) => {
    dirty.current = value;
  }, []);
  const onCloseGuardChange = useCallback((value: () => Promise<boolean>) => {
    guard.current = value;
  }, []);
  const onAutoUpdate = useCallback((on: boolean) => {
    writeAutoUpdate(on);
    setAutoUpdate(on);
  }, []);
  const updates = useUpdates({
    shell,
    log: writeDiagnostic,
    autoUpdate,
    version,
    dirty: () => dirty.current,
    guard: () => (guard.current ? guard.current() : Promise.resolve(true)),
    clearDirty: () => {
      dirty.current = false;
    },
  });
  const onCheckUpdates = useCallback(() => void updates.checkByHand(), [updates.checkByHand]);
  const updateStatus = updateStatusText(translator(lang), updates.checking, updates.progress, updates.result);

  return (
    <LangContext.Provider value={lang}>
      <div class="shell">
        <WorkspaceTabs
          droppedPaths={dropped[0]?.paths ?? null}
          droppedTogether={dropped[0]?.together ?? false}
          onDroppedHandled={onDroppedHandled}
          подготовить={подготовить}
          onTitleChange={onTitleChange}
          onDirtyChange={onDirtyChange}
          onCloseGuardChange={onCloseGuardChange}
          onOpenFailed={onOpenFailed}
          engine={engine}
          signatureStore={signatureStore}
          pickFiles={pickFiles}
          pickSavePath={pickSavePath}
          pickSaveDir={pickSaveDir}
          превратить={превратить}
          startPending={!pendingTaken}
          version={version}
          autoUpdate={autoUpdate}
          onAutoUpdate={onAutoUpdate}
          onCheckUpdates={onCheckUpdates}
          updateStatus={updateStatus}
          subtitle={subtitle}
        />
        <FailedFilesStrip
          paths={failed}
          messages={openFailures}
          onClose={() => {
            setFailed([]);
            setOpenFailures([]);
          }}
        />
        <VersionNotice notice={updates.notice} version={version} onDismiss={updates.dismissNotice} />
        <UpdateBar
          result={updates.result}
          progress={updates.progress}
          raised={updates.notice !== null}
          onInstall={() => void updates.install()}
          onClose={updates.closeBar}
        />
        {question ? (
          <DropChoiceDialog
            paths={question.paths}
            dropped={question.dropped}
            onAnswer={(answer) => {
              setQuestion(null);
              question.resolve(answer);
            }}
          />
        ) : null}
      </div>
    </LangContext.Provider>
  );
}
