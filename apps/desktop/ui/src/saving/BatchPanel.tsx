// The batch dialog: one action (merge, split into pages, rotate, sign the last page) over chosen files,
// which it opens and closes itself without showing them in a tab. The host puts it in a modal overlay.

import { useState } from "preact/hooks";
import { engineErrorLine } from "../engine/errors";
import type { PathInput } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";
import type { BatchAction, BatchJob, BatchProgress } from "./batch";
import { runBatch } from "./batch";
import { fileNameOf } from "./plan_build";
import type { NativeEngine } from "../engine/native_engine";
import "./batch.css";

export interface BatchPanelProps {
  engine: Pick<NativeEngine, "open" | "applyPlan">;
  /** The tab's visible signature images. */
  signatures: ReadonlyArray<{ id: number }>;
  pickFiles: () => Promise<PathInput[]>;
  pickSaveDir: () => Promise<string | null>;
  pickSavePath: (proposed: string) => Promise<string | null>;
  /** Opens the merged file in a new tab; the dialog closes after. */
  onOpenResult?: (path: string) => void;
  onClose: () => void;
}

const ACTIONS: ReadonlyArray<[BatchAction, string]> = [
  ["merge", "Объединить в один файл"],
  ["split-pages", "Разделить на отдельные страницы"],
  ["rotate", "Повернуть все страницы"],
  ["sign", "Поставить подпись на последнюю страницу"],
];

const ROTATIONS: ReadonlyArray<[90 | 180 | 270, string]> = [
  [90, "на 90° по часовой"],
  [180, "на 180°"],
  [270, "на 90° против часовой"],
];

const SHOWN_FILES = 6;

export function BatchPanel(props: BatchPanelProps) {
  const t = useT();
  const [paths, setPaths] = useState<string[]>([]);
  const [action, setAction] = useState<BatchAction>("merge");
  const [rotation, setRotation] = useState<90 | 180 | 270>(90);
  const [chosen, setChosen] = useState<number | null>(props.signatures[0]?.id ?? null);
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  const [running, setRunning] = useState(false);
  const [doneText, setDoneText] = useState<string | null>(null);
  const [errorText, setErrorText] = useState<string | null>(null);
  const signature = chosen !== null && props.signatures.some((s) => s.id === chosen) ? chosen : (props.signatures[0]?.id ?? null);

  const choose = async () => {
    setDoneText(null);
    setErrorText(null);
    try {
      const picked = await props.pickFiles();
      setPaths(picked.map((input) => input.path).filter((path) => /\.pdf$/i.test(path)));
    } catch (error) {
      setErrorText(engineErrorLine(error));
    }
  };

  const run = async () => {
    if (running || paths.length === 0 || (action === "sign" && signature === null)) return;
    setDoneText(null);
    setErrorText(null);
    const target = action === "merge" ? await props.pickSavePath("объединённый.pdf") : await props.pickSaveDir();
    if (!target) return;
    setRunning(true);
    const started = performance.now();
    try {
      const job: BatchJob = { action, paths, target, rotation, signature };
      const outcome = await runBatch(props.engine, job, setProgress);
      if (action === "merge") {
        setDoneText(outcome.mergedText ?? null);
        if (props.onOpenResult && outcome.mergedPath) {
          props.onOpenResult(outcome.mergedPath);
          props.onClose();
        }
      } else {
        const seconds = ((performance.now() - started) / 1000).toFixed(1);
        setDoneText(
          fill(t("Готово: {n} {files} за {s} с"), { n: outcome.written, files: t(outcome.written === 1 ? "файл" : "файлов"), s: seconds }),
        );
      }
    } catch (error) {
      setErrorText(engineErrorLine(error));
    } finally {
      setProgress(null);
      setRunning(false);
    }
  };

  const canRun = paths.length > 0 && !running && (action !== "sign" || signature !== null);
  const names = paths.map(fileNameOf);

  return (
    <div class="batch">
      <div class="batch-head">
        <h2>{t("Пакетная обработка")}</h2>
        <button type="button" class="icon" aria-label={t("Закрыть")} title={t("Закрыть")} onClick={props.onClose}>
          ×
        </button>
      </div>
      <button type="button" class="btn" disabled={running} onClick={choose}>
        {paths.length > 0 ? fill(t("Выбрано файлов: {n}"), { n: paths.length }) : t("Выбрать файлы")}
      </button>
      {paths.length > 0 ? (
        <ul class="batch-files">
          {names.slice(0, SHOWN_FILES).map((name, i) => (
            <li key={`${i}-${name}`}>{name}</li>
          ))}
          {names.length > SHOWN_FILES ? <li class="more">{fill(t("и ещё {n}"), { n: names.length - SHOWN_FILES })}</li> : null}
        </ul>
      ) : null}
      <fieldset class="batch-actions">
        <legend>{t("Что сделать")}</legend>
        {ACTIONS.map(([value, text]) => (
          <label key={value}>
            <input
              type="radio"
              name="batch-action"
              value={value}
              checked={action === value}
              disabled={running}
              onChange={() => setAction(value)}
            />
            {t(text)}
          </label>
        ))}
      </fieldset>
      {action === "rotate" ? (
        <label class="batch-option">
          {t("Поворот")}
          <select value={String(rotation)} disabled={running} onChange={(e) => setRotation(Number((e.target as HTMLSelectElement).value) as 90 | 180 | 270)}>
            {ROTATIONS.map(([value, text]) => (
              <option key={value} value={String(value)}>
                {t(text)}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      {action === "sign" ? (
        <label class="batch-option">
          {t("Подпись")}
          {props.signatures.length === 0 ? (
            <select disabled>
              <option>{t("сначала добавьте подпись")}</option>
            </select>
          ) : (
            <select
              value={String(signature)}
              disabled={running}
              onChange={(e) => setChosen(Number((e.target as HTMLSelectElement).value))}
            >
              {props.signatures.map((s, k) => (
                <option key={s.id} value={String(s.id)}>{fill(t("Подпись {n}"), { n: k + 1 })}</option>
              ))}
            </select>
          )}
        </label>
      ) : null}
      <button type="button" class="btn primary" disabled={!canRun} onClick={run}>
        {running ? t("Обрабатываю…") : t("Запустить")}
      </button>
      {progress ? (
        <div class="batch-progress">
          <div class="bar">
            <span style={{ width: `${(progress.done / Math.max(1, progress.total)) * 100}%` }} />
          </div>
          <span>{`${progress.done} из ${progress.total} · ${progress.current}`}</span>
        </div>
      ) : null}
      {doneText ? <p class="batch-done">{t(doneText)}</p> : null}
      {errorText ? <p class="batch-error">{t(errorText)}</p> : null}
    </div>
  );
}
