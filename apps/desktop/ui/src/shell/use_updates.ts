// The desktop shell's side of updating: automatic checks at start and every six hours, checks by hand
// (Ctrl+Shift+U, the settings button), the installation after the unsaved-work guard, and the version notice.

import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { буква } from "../foundation/keys";
import {
  clearUpdatingTo,
  readAutoInstall,
  readSeenVersion,
  readUpdatingTo,
  writeSeenVersion,
  writeUpdatingTo,
} from "../foundation/storage";
import type { CheckResult, Log, Progress, UpdateService, VersionNoticeState } from "./updates";
import { AUTO_CHECK_DELAY_MS, AUTO_CHECK_EVERY_MS, runUpdateCheck, versionNoticeAtStart } from "./updates";

export interface UpdateDeps {
  shell: UpdateService;
  log: Log;
  autoUpdate: boolean;
  /** The running version, once known (empty before). */
  version: string;
  /** Whether some tab has unsaved work. */
  dirty: () => boolean;
  /** Asks about the unsaved work of every tab; false: cancelled or a save failed. */
  guard: () => Promise<boolean>;
  clearDirty: () => void;
}

export function isUpdateKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && event.shiftKey && (буква(event, "u") || event.key === "U");
}

export function useUpdates(deps: UpdateDeps) {
  const [result, setResultState] = useState<CheckResult | null>(null);
  const [progress, setProgressState] = useState<Progress | null>(null);
  const [checking, setChecking] = useState(false);
  const [notice, setNotice] = useState<VersionNoticeState | null>(null);
  const live = useRef(deps);
  live.current = deps;
  // The run reads the progress back synchronously, so it is kept beside the state.
  const state = useRef({ result: null as CheckResult | null, progress: null as Progress | null });

  const setResult = useCallback((r: CheckResult | null) => {
    state.current.result = r;
    setResultState(r);
  }, []);
  const setProgress = useCallback((p: Progress | null) => {
    state.current.progress = p;
    setProgressState(p);
  }, []);

  const install = useCallback(async () => {
    const found = state.current.result;
    if (found?.вид !== "есть") return;
    const d = live.current;
    if (d.dirty()) {
      if (!(await d.guard())) return;
      d.clearDirty();
    }
    try {
      writeUpdatingTo(found.обновление.version);
    } catch {
      // a storage failure only costs the notice at the next start
    }
    setProgress({ вид: "ставлю" });
    const failure = await found.обновление.install();
    if (failure !== null) setProgress({ вид: "ошибка", текст: failure });
  }, []);

  const run = useCallback(
    (automatic: boolean) =>
      runUpdateCheck(automatic, live.current.shell, live.current.log, {
        setResult,
        setProgress,
        getProgress: () => state.current.progress,
        autoInstall: readAutoInstall,
        install,
      }),
    [],
  );

  const checkByHand = useCallback(async () => {
    setChecking(true);
    try {
      await run(false);
    } finally {
      setChecking(false);
    }
  }, []);

  useEffect(() => {
    if (!deps.autoUpdate) return;
    const first = setTimeout(() => void run(true), AUTO_CHECK_DELAY_MS);
    const every = setInterval(() => void run(true), AUTO_CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [deps.autoUpdate]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isUpdateKey(event)) return;
      event.preventDefault();
      void run(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEffect(() => {
    if (!deps.version) return;
    setNotice(
      versionNoticeAtStart(
        deps.version,
        { seen: readSeenVersion, updatingTo: readUpdatingTo, setSeen: writeSeenVersion, clearUpdatingTo },
        live.current.log,
      ),
    );
  }, [deps.version]);

  const dismissNotice = useCallback(() => {
    const was = notice;
    setNotice(null);
    try {
      writeSeenVersion(live.current.version);
      if (was?.вид === "не встало") clearUpdatingTo();
    } catch {
      // ignored: the notice comes back at the next start
    }
  }, [notice]);

  const closeBar = useCallback(() => {
    setResult(null);
    setProgress(null);
  }, []);

  return { result, progress, checking, notice, install, checkByHand, dismissNotice, closeBar };
}
