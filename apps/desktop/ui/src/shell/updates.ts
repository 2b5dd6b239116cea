// Asking the shell's update service: the check, the download with its share, the installation, the status
// texts, and the decision of the version notice at start. Every step goes to the diagnostic log.

import type { Translate } from "../i18n/translator";
import { fill } from "../i18n/translator";
import type { ShellUpdate, UpdateDownloadEvent } from "./services";

/** Negative when `a` is older than `b`, zero when equal, positive when newer; "1.2.0" ranks above "1.2.0-rc1". */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    v
      .split("-")[0]!
      .split(".")
      .map((p) => {
        const digits = /^\d+/.exec(p);
        return digits ? Number(digits[0]) : 0;
      });
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  const preA = a.includes("-");
  const preB = b.includes("-");
  if (preA === preB) return 0;
  return preA ? -1 : 1;
}

export function describeFailure(failure: unknown): string {
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  if (typeof failure === "string") return failure;
  try {
    const json = JSON.stringify(failure);
    return json === undefined ? String(failure) : json;
  } catch {
    return String(failure);
  }
}

export interface WrappedUpdate {
  version: string;
  /** Answers a failure text, or null. */
  download(onShare: (share: number | null) => void): Promise<string | null>;
  install(): Promise<string | null>;
}

export type CheckResult =
  | { вид: "нет"; version: string }
  | { вид: "ошибка"; текст: string }
  | { вид: "есть"; обновление: WrappedUpdate };

export type Progress =
  | { вид: "качаю"; доля: number | null }
  | { вид: "готово" }
  | { вид: "ставлю" }
  | { вид: "ошибка"; текст: string };

export interface UpdateService {
  version(): Promise<string>;
  checkUpdate(): Promise<ShellUpdate | null>;
  restart(): Promise<void>;
}

export type Log = (line: string) => void;

export function wrapUpdate(update: ShellUpdate, shell: UpdateService, log: Log): WrappedUpdate {
  const say = (text: string) => log(`обновление: ${text}`);
  return {
    version: update.version,
    async download(onShare) {
      say("загрузка началась");
      let total = 0;
      let received = 0;
      try {
        await update.download((event: UpdateDownloadEvent) => {
          if (event.event === "Started") {
            total = event.contentLength ?? 0;
            say(`размер: ${total > 0 ? total : "?"} байт`);
            onShare(total > 0 ? 0 : null);
          } else if (event.event === "Progress") {
            received += event.chunkLength;
            onShare(total > 0 ? Math.min(1, received / total) : null);
          } else {
            say(`загружено ${received} байт`);
            onShare(1);
          }
        });
        return null;
      } catch (failure) {
        const text = describeFailure(failure);
        say(`загрузка не удалась: ${text}`);
        return text;
      }
    },
    async install() {
      try {
        say("ставлю скачанное");
        await update.install();
        say("установлено, перезапускаюсь");
        await shell.restart();
        return null;
      } catch (failure) {
        const text = describeFailure(failure);
        say(`установка не удалась: ${text}`);
        return text;
      }
    },
  };
}

export async function checkForUpdate(shell: UpdateService, log: Log): Promise<CheckResult> {
  const say = (text: string) => log(`обновление: ${text}`);
  let running = "?";
  try {
    running = await shell.version();
  } catch {
    running = "?";
  }
  say(`проверка из версии ${running}`);
  let found: ShellUpdate | null;
  try {
    found = await shell.checkUpdate();
  } catch (failure) {
    const text = describeFailure(failure);
    say(`проверка не удалась: ${text}`);
    return { вид: "ошибка", текст: text };
  }
  if (found) {
    say(`доступна ${found.version}`);
    return { вид: "есть", обновление: wrapUpdate(found, shell, log) };
  }
  say("обновлений нет");
  return { вид: "нет", version: running };
}

/** The state an update run changes; `progress` is read back so an automatic download stays unseen. */
export interface UpdateState {
  setResult(result: CheckResult | null): void;
  getProgress(): Progress | null;
  setProgress(progress: Progress | null): void;
  autoInstall(): boolean;
  install(): Promise<void>;
}

export async function runUpdateCheck(
  automatic: boolean,
  shell: UpdateService,
  log: Log,
  state: UpdateState,
): Promise<void> {
  const result = await checkForUpdate(shell, log);
  if (result.вид !== "есть") {
    state.setResult(automatic ? null : result);
    state.setProgress(null);
    return;
  }
  state.setResult(result);
  // Unasked, a package is fetched only to be installed at once; otherwise the check by hand fetches it.
  if (automatic && !state.autoInstall()) {
    state.setProgress(null);
    return;
  }
  state.setProgress(automatic ? null : { вид: "качаю", доля: null });
  const failure = await result.обновление.download((share) => {
    if (state.getProgress()?.вид === "качаю") state.setProgress({ вид: "качаю", доля: share });
  });
  if (failure !== null) {
    state.setProgress({ вид: "ошибка", текст: failure });
    return;
  }
  state.setProgress({ вид: "готово" });
  if (state.autoInstall()) await state.install();
}

/** The settings dialog's line about updates; empty when there is nothing to say. */
export function updateStatusText(
  t: Translate,
  checking: boolean,
  progress: Progress | null,
  result: CheckResult | null,
): string {
  if (checking) return t("проверяю…");
  if (progress) {
    switch (progress.вид) {
      case "качаю":
        return progress.доля === null ? t("скачиваю…") : fill(t("скачиваю, {n}%"), { n: Math.round(progress.доля * 100) });
      case "готово":
        return t("новая версия скачана — перезапустите");
      case "ставлю":
        return t("ставлю…");
      case "ошибка":
        return fill(t("не получилось: {text}"), { text: t(progress.текст) });
    }
  }
  if (!result) return "";
  if (result.вид === "нет") return fill(t("установлена последняя версия ({version})"), { version: result.version });
  if (result.вид === "ошибка") return fill(t("не получилось: {text}"), { text: t(result.текст) });
  return fill(t("есть версия {version}"), { version: result.обновление.version });
}

export type VersionNoticeState =
  | { вид: "не встало"; хотели: string }
  | { вид: "откат"; было: string }
  | { вид: "обновлена"; было: string };

export interface VersionMemory {
  seen(): string | null;
  updatingTo(): string | null;
  setSeen(version: string): void;
  clearUpdatingTo(): void;
}

/** What the start tells about the last update, storing what it learns; null: nothing to show. */
export function versionNoticeAtStart(version: string, memory: VersionMemory, log: Log): VersionNoticeState | null {
  const say = (text: string) => log(`версия: ${text}`);
  const read = (get: () => string | null) => {
    try {
      return get();
    } catch {
      return null;
    }
  };
  const wanted = read(() => memory.updatingTo());
  const seen = read(() => memory.seen());
  say(`запущена ${version}, прошлый запуск ${seen ?? "неизвестен"}, ставили ${wanted ?? "ничего"}`);
  if (wanted !== null && compareVersions(wanted, version) > 0) {
    say(`обновление до ${wanted} не встало`);
    return { вид: "не встало", хотели: wanted };
  }
  if (wanted !== null) memory.clearUpdatingTo();
  if (seen === version) {
    say("та же версия, что и в прошлый раз — молчим");
    return null;
  }
  if (seen === null) {
    say("первый запуск — молчим, но версию запоминаем");
    memory.setSeen(version);
    return null;
  }
  if (compareVersions(version, seen) < 0) {
    say(`откат с ${seen}`);
    return { вид: "откат", было: seen };
  }
  say(`обновилась с ${seen}`);
  return { вид: "обновлена", было: seen };
}

export const DOWNLOAD_PAGE = "https://quorvan.app/download";
export const AUTO_CHECK_DELAY_MS = 3000;
export const AUTO_CHECK_EVERY_MS = 360 * 60 * 1000;
