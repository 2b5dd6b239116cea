// The signature library: sign on the pad, load a picture (a photo of a signature on paper is cut out by the
// back end), choose the signature that the next click on a page places, remove one.

import { useEffect, useRef, useState } from "preact/hooks";
import { useModalFocus } from "../foundation/use_modal_focus";
import { useT } from "../i18n/lang_context";
import type { TabSignature } from "../session/records";
import type { PictureFile } from "./signature_library";
import { SignaturePad } from "./SignaturePad";

export interface SignaturePanelProps {
  hasEngine: boolean;
  signatures: readonly TabSignature[];
  /** Rejects with the line to show. */
  onAdd: (file: PictureFile) => Promise<void>;
  onRemove: (id: number) => void;
  active: number | null;
  onActivate: (id: number | null) => void;
  onClose: () => void;
}

function Thumb({ signature }: { signature: TabSignature }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context || typeof ImageData === "undefined") return;
    canvas.width = Math.max(1, signature.width);
    canvas.height = Math.max(1, signature.height);
    if (signature.rgba.byteLength === canvas.width * canvas.height * 4) {
      context.putImageData(new ImageData(new Uint8ClampedArray(signature.rgba), canvas.width, canvas.height), 0, 0);
    }
  }, [signature]);
  return <canvas ref={ref} class="sig-thumb" />;
}

export function SignaturePanel(props: SignaturePanelProps) {
  const t = useT();
  const [pad, setPad] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  // Escape puts the pad away first, then closes the library.
  useModalFocus(box, () => (pad ? setPad(false) : props.onClose()));

  const add = async (file: PictureFile) => {
    setBusy(true);
    setError(null);
    try {
      await props.onAdd(file);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="overlay sig-veil" onPointerDown={(e) => e.target === e.currentTarget && props.onClose()}>
      <div ref={box} class="sig-panel" role="dialog" aria-modal="true" aria-label={t("Библиотека подписей")} data-shortcuts="document">
        <h3>{t("Подписи")}</h3>
        {pad ? (
          <SignaturePad
            onCancel={() => setPad(false)}
            onDone={(file) => {
              setPad(false);
              void add(file);
            }}
          />
        ) : (
          <button
            type="button"
            title={t("Расписаться мышью, пером или на трекпаде")}
            disabled={!props.hasEngine || busy}
            onClick={() => setPad(true)}
          >
            {t("Нарисовать подпись")}
          </button>
        )}
        <label class={busy ? "sig-load file-pick busy" : "sig-load file-pick"}>
          <span>{busy ? t("Загружаю…") : t("Загрузить подпись")}</span>
          <input
            type="file"
            hidden
            accept="image/*"
            disabled={!props.hasEngine || busy}
            onChange={async (event) => {
              const input = event.currentTarget;
              const file = input.files?.[0];
              input.value = "";
              if (file) await add({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), type: file.type });
            }}
          />
        </label>
        <p class="sig-hint">{t("Годится и снимок росчерка на бумаге: программа вырежет подпись из фона сама.")}</p>
        {error !== null ? <p class="sig-error" role="alert">{t(error)}</p> : null}
        {props.signatures.length === 0 ? (
          <p class="sig-hint">{t("Нужен PNG с прозрачным фоном — тогда подпись ляжет на текст, а не закроет его белым прямоугольником.")}</p>
        ) : (
          <>
            <p class="sig-hint">{t("Выберите подпись и щёлкните по странице, чтобы поставить её.")}</p>
            <ul class="sig-list">
              {props.signatures.map((s) => {
                const chosen = props.active === s.id;
                return (
                  <li key={s.id} class={chosen ? "chosen" : ""}>
                    <button
                      type="button"
                      class="sig-choose"
                      aria-pressed={chosen}
                      title={t(chosen ? "Выбрана: щёлкните по странице, чтобы поставить" : "Выбрать эту подпись")}
                      onClick={() => props.onActivate(chosen ? null : s.id)}
                    >
                      <Thumb signature={s} />
                    </button>
                    <button type="button" class="sig-remove" aria-label={t("Удалить подпись")} title={t("Удалить")} onClick={() => props.onRemove(s.id)}>
                      ×
                    </button>
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </div>
    </div>
  );
}
