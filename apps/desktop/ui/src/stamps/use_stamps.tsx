// The stamps of one tab wired to its store: saved signatures at start, the signature panel, the watermark
// dialog, text stamps, the sheet overlay of the page column and the settings bar's stamp turning.

import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { engineErrorLine } from "../engine/errors";
import type { NativeEngine } from "../engine/native_engine";
import type { SignatureFileStore } from "../engine/signature_store";
import type { StampSettings } from "../annotate/ToolSettings";
import { addHiddenPicture, addSignatureFromFile, forgetSignature, loadSavedSignatures, releaseUnusedPictures } from "../signatures/signature_library";
import { SignaturePanel } from "../signatures/SignaturePanel";
import { textToImage, WATERMARK_TEXT_PT } from "../signatures/text_image";
import * as S from "../workspace/session";
import type { WorkspaceStore } from "../workspace/workspace_store";
import type { TextDraft } from "./stamp_session";
import { applyWatermark, choosePendingSignature, editStampText, placeTextStamp, removeWatermark, setStampRotation, TURNED, turnStamp } from "./stamp_session";
import { StampSheet } from "./StampSheet";
import { coveredByWatermark, currentWatermark } from "./watermark";
import { WatermarkDialog } from "./WatermarkDialog";

const TEXT_SIZE_PT = 14;
const TEXT_COLOR: [number, number, number] = [0, 0, 0];

export interface StampsWiring {
  /** The stamps of one page sheet, drawn over it. */
  overlay: (index: number, paper: { width: number; height: number }, editable: boolean) => ComponentChildren;
  dialogs: ComponentChildren;
  panelOpen: boolean;
  openPanel: () => void;
  closePanel: () => void;
  openWatermark: () => void;
  watermarkSet: boolean;
  textDraftOpen: boolean;
  clearTextDraft: () => void;
  /** The settings bar's turning of the selected stamp, or null without one. */
  stampSettings: StampSettings | null;
}

export function useStamps(store: WorkspaceStore, engine: NativeEngine | null, files: SignatureFileStore | null): StampsWiring {
  const { session, documents, signatures } = store.state;
  const [panelOpen, setPanelOpen] = useState(false);
  const [watermarkOpen, setWatermarkOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [draft, setDraft] = useState<TextDraft | null>(null);
  const live = useRef({ engine, files });
  live.current = { engine, files };

  useEffect(() => {
    if (engine && files) void loadSavedSignatures(store, engine, files);
  }, []);

  // Hidden pictures nothing can bring back leave the back end's library.
  useEffect(() => {
    if (engine) releaseUnusedPictures(store, engine);
  }, [session.stamps, session.history]);

  const byId = useMemo(() => new Map(signatures.map((s) => [s.id, s])), [signatures]);

  // Pages appended or duplicated after the watermark was laid get it too, as part of that change.
  useEffect(() => {
    const covered = coveredByWatermark(session.stamps, session.plan, documents, (id) => byId.get(id));
    if (covered !== session.stamps) store.updateSession((s) => ({ ...s, stamps: [...covered] }));
  }, [session.plan, session.stamps, documents, byId]);

  const watermark = currentWatermark(session.stamps);

  const submitText = async (text: string) => {
    const at = draft;
    setDraft(null);
    const e = live.current.engine;
    if (!at || !e || text.trim() === "") return;
    try {
      const entry = await addHiddenPicture(store, e, textToImage(text, at.sizePt ?? TEXT_SIZE_PT, TEXT_COLOR));
      store.updateSession((s) =>
        placeTextStamp(s, store.state.documents, at, entry.id, entry, { value: text, sizePt: at.sizePt ?? TEXT_SIZE_PT, color: TEXT_COLOR }),
      );
    } catch (failure) {
      store.setError(engineErrorLine(failure));
    }
  };

  const apply = async (settings: Parameters<typeof applyWatermark>[4]) => {
    const e = live.current.engine;
    if (!e) return;
    setBusy(true);
    try {
      // The busy label shows before the large picture is drawn and sent.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const entry = await addHiddenPicture(store, e, textToImage(settings.text, WATERMARK_TEXT_PT, settings.color));
      store.updateSession((s) => applyWatermark(s, store.state.documents, entry.id, entry, settings));
      setWatermarkOpen(false);
    } catch (failure) {
      store.setError(engineErrorLine(failure));
    } finally {
      setBusy(false);
    }
  };

  const selected = session.selectedStamp !== null ? session.stamps[session.selectedStamp] : undefined;
  const stampSettings: StampSettings | null =
    selected && session.selectedStamp !== null
      ? {
          name: selected.text ? "Надпись" : "Подпись",
          rotationDeg: selected.rotationDeg,
          onRotate: (degrees) => {
            const index = store.session.selectedStamp;
            if (index !== null) store.updateSession((s) => setStampRotation(s, index, degrees));
          },
        }
      : null;

  const overlay = (index: number, paper: { width: number; height: number }, editable: boolean) => (
    <StampSheet
      index={index}
      paper={paper}
      stamps={session.stamps}
      signatures={byId}
      selected={session.selectedStamp}
      catching={editable && (session.pendingSignature !== null || session.tool === "text")}
      onPlace={(position, x, y) => {
        const s = store.session;
        const image = s.pendingSignature !== null ? byId.get(s.pendingSignature) : undefined;
        if (image) store.updateSession((x0) => S.placePendingSignature(x0, store.state.documents, image, position, x, y));
        else if (s.tool === "text") setDraft({ page: position, x, y });
      }}
      onSelect={(i) => editable && store.updateSession((s) => S.selectStamp(s, i))}
      onMove={(i, x, y) => editable && store.updateSession((s) => S.moveStamp(S.startGesture(s), i, x, y))}
      onResize={(i, w) => editable && store.updateSession((s) => S.resizeStamp(S.startGesture(s), i, w))}
      onDragEnd={(kind) => store.updateSession((s) => S.finishGesture(s, kind === "move" ? "Штамп передвинут" : "Изменение"))}
      onEditText={(i) => editable && setDraft(editStampText(store.session, i))}
      onRotate={editable ? (i, d) => store.updateSession((s) => turnStamp(s, i, d)) : undefined}
      onRotateStart={() => store.updateSession(S.startGesture)}
      onRotateEnd={() => store.updateSession((s) => S.finishGesture(s, TURNED))}
      draft={draft}
      onSubmitText={(text) => void submitText(text)}
      onCancelText={() => setDraft(null)}
    />
  );

  const dialogs = (
    <>
      {panelOpen ? (
        <SignaturePanel
          hasEngine={engine !== null}
          signatures={signatures.filter((s) => !s.hidden)}
          active={session.pendingSignature}
          onAdd={async (file) => {
            const e = live.current.engine;
            if (!e) return;
            try {
              await addSignatureFromFile(store, e, live.current.files, file);
              setPanelOpen(false);
            } catch (failure) {
              throw new Error(engineErrorLine(failure));
            }
          }}
          onRemove={(id) => live.current.engine && forgetSignature(store, live.current.engine, live.current.files, id)}
          onActivate={(id) => {
            store.updateSession((s) => choosePendingSignature(s, id));
            if (id !== null) {
              setDraft(null);
              setPanelOpen(false);
            }
          }}
          onClose={() => setPanelOpen(false)}
        />
      ) : null}
      {watermarkOpen ? (
        <WatermarkDialog
          value={watermark?.settings ?? null}
          busy={busy}
          onApply={(settings) => void apply(settings)}
          onRemove={() => {
            store.updateSession(removeWatermark);
            setWatermarkOpen(false);
          }}
          onClose={() => setWatermarkOpen(false)}
        />
      ) : null}
    </>
  );

  return {
    overlay,
    dialogs,
    panelOpen,
    openPanel: () => setPanelOpen((open) => !open),
    closePanel: () => setPanelOpen(false),
    openWatermark: () => setWatermarkOpen(true),
    watermarkSet: watermark !== null,
    textDraftOpen: draft !== null,
    clearTextDraft: () => setDraft(null),
    stampSettings,
  };
}
